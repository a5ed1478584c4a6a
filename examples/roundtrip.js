// The control's whole road, as a person and a page would take it: the
// sample documents are dropped on the control and sent, the page lists what
// the service now holds, and one document is fetched back with RecvFile into
// a fresh folder and compared with the original.
//
//   sendwell-host examples/roundtrip.js DOMAIN DOCUMENTS_FOLDER OUTPUT_FOLDER
//
// DOMAIN is where sendwell-server listens ("127.0.0.1:8443"); the folders
// are absolute paths. scripts/demo starts a service and passes everything.
var domain = host.args[0];
var documents = host.args[1];
var output = host.args[2];
if (!domain || !documents || !output) {
  console.log("usage: sendwell-host examples/roundtrip.js DOMAIN DOCUMENTS_FOLDER OUTPUT_FOLDER");
  host.exit(2);
}
// RecvFile makes the folder the person chose the current folder, as a file
// chooser does; a relative path would then name another place.
if (documents.charAt(0) !== "/" || output.charAt(0) !== "/") {
  console.log("roundtrip.js: DOCUMENTS_FOLDER and OUTPUT_FOLDER must be absolute paths");
  host.exit(2);
}
var names = ["Quarterly Report.txt", "invoice-1042.csv", "slot-picture.png"];
var account = "DEMO-" + Math.floor(Math.random() * 1e6);

var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
page.background = "#E8EEF4";
page.embed(ctrl, 60, 48);
ctrl.Bkgd = "#E8EEF4";
ctrl.Domain = domain;
ctrl.Acct = account;
ctrl.SubAcct = "main";
ctrl.TargetSubAcct = "main";
ctrl.FolderID = "inbox";
ctrl.DocTypes = "INV|RPT|OTH";
ctrl.DocTypeNames = "Invoice|Report|Sendwell Default Document";
ctrl.Limit = 1000000;
ctrl.IgnoreLimit = false;

var completed = 0;
ctrl.attachEvent("SendFilesComplete", function () { completed++; });

// The person reviews the list, picks "Report" and sends.
user.answer("Sendwell File List", function (w) {
  console.log("File list: " + w.text(ids.FileList.FileCount) + " file(s), " + w.text(ids.FileList.TotalKB) + " KB");
  w.select(ids.FileList.DocTypeNames, 1);
  w.click(ids.FileList.Send);
});
user.answer("Kelmarsh", function (w) {
  console.log("Upload: " + w.text().split("\n")[0]);
  w.click(1);
});
user.drop(ctrl, names.map(function (name) { return documents + "/" + name; }));
console.log("SendFilesComplete fired " + completed + " time(s); " + ctrl.GetFileCount() +
            " file(s) still queued");

// What the service holds for the account now.
var listing = JSON.parse(host.fetch("https://" + domain + "/api/documents?acct=" +
                                    encodeURIComponent(account)));
console.log("The service holds " + listing.documents.length + " document(s) for " + account + ":");
listing.documents.forEach(function (d) {
  console.log("  #" + d.file_id + "  " + d.name + "  " + d.size + " bytes  type " + d.doc_type);
});

// Fetch the report back into a fresh folder.
var report = listing.documents.filter(function (d) { return d.name === names[0]; })[0];
ctrl.FileID = String(report.file_id);
user.chooseFolder(output);
user.answer("Kelmarsh Sendwell", function (w) {
  console.log("Download: " + w.text());
  w.click(1);
});
var fetched = ctrl.RecvFile();
var same = fetched && host.readFile(output + "/" + names[0]) === host.readFile(documents + "/" + names[0]);
console.log("RecvFile returned " + fetched + "; the fetched copy is " +
            (same ? "identical to the original" : "NOT identical to the original"));

var ok = completed === 1 && ctrl.GetFileCount() === 0 && listing.documents.length === names.length &&
         same;
console.log(ok ? "Round trip complete." : "Round trip FAILED.");
host.exit(ok ? 0 : 1);
