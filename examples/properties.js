// Creates the Sendwell control by its ProgID, writes each of its fifteen
// properties, reads every one back, and calls two of its methods.
//
//   sendwell-host --register build/SendwellNewGUI.OCX
//   sendwell-host examples/properties.js
//
// The control converts what a page writes as automation does; the notes
// below point out where what comes back differs from what went in.

var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");

// Property, value the page writes, and what to notice.
var writes = [
  ["Used", 3, ""],
  ["Acct", "ACME-0042", ""],
  ["SubAcct", "-master-", ""],
  ["TargetSubAcct", "Legal", ""],
  ["FileID", 1017, "a number written to a string property becomes its text"],
  ["DownLoadedFileName", "", "written by RecvFile for the page to read"],
  ["Domain", "docs.example.com", ""],
  ["FolderID", "Contracts", ""],
  ["DocTypes", "INV|LTR|OTH", ""],
  ["DocTypeNames", "Invoice|Letter|Other", ""],
  ["Sid", "3f2a9c", ""],
  ["Limit", "12", "numeric text written to a long property becomes a number"],
  ["isCrm", "yes", ""],
  ["Bkgd", "#336699", "the control keeps the colour without its '#'"],
  ["IgnoreLimit", 1, "1 written to a boolean property becomes true"]
];

function show(value) {
  return typeof value === "string" ? JSON.stringify(value) : String(value);
}

function pad(text, width) {
  while (text.length < width) text += " ";
  return text;
}

console.log("Properties of " + ctrl + ", written and read back:");
for (var i = 0; i < writes.length; i++) {
  var name = writes[i][0];
  var value = writes[i][1];
  var note = writes[i][2];
  ctrl[name] = value;
  var back = ctrl[name];
  var line = pad(name, 20) + pad(show(value), 24) + "-> " + show(back) + " (" + typeof back + ")";
  console.log(note ? pad(line, 80) + note : line);
}

console.log("");
console.log("GetTempDir() = " + ctrl.GetTempDir());
console.log("GetFileCount() = " + ctrl.GetFileCount());
console.log("Done.");
