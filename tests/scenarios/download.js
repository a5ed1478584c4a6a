// Two documents uploaded, then fetched back over and over into a folder
// where the user already has files of those names, with each answer to the
// overwrite prompt.
//   download.js DOMAIN ACCOUNT DOCUMENT OTHER_DOCUMENT OUTPUT_FOLDER
var domain = host.args[0], account = host.args[1];
var doc = host.args[2], other = host.args[3], out = host.args[4];
var docName = doc.split("/").pop(), otherName = other.split("/").pop();
var problems = [];
function check(condition, what) { if (!condition) problems.push(what); }

var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
var prompt = ids.OverwritePrompt;  // "File Already Exists"
page.embed(ctrl, 60, 48);
ctrl.Domain = domain;
ctrl.Acct = account;
ctrl.SubAcct = "S1";
ctrl.TargetSubAcct = "S1";
ctrl.IgnoreLimit = true;
user.answer("Sendwell File List", function (w) { w.click(ids.FileList.Send); });
user.answer("Kelmarsh", function (w) { w.click(1); });
user.drop(ctrl, [doc, other]);

var listing = JSON.parse(host.fetch("https://" + domain + "/api/documents?acct=" + account));
var fileIds = {};
listing.documents.forEach(function (d) { fileIds[d.name] = d.file_id; });
var original = host.readFile(doc);

function fetch(wanted, answers) {
  ctrl.FileID = wanted;
  user.chooseFolder(out);
  answers.forEach(function (a) { user.answer("File Already Exists", a); });
  user.answer("Kelmarsh Sendwell", function (w) { w.click(1); });
  return ctrl.RecvFile();
}
function choose(id, name) {
  return function (w) {
    w.click(id);
    if (name !== undefined) w.setText(prompt.NewName, name);
    w.key("Enter");
  };
}
var target = out + "/" + docName;

// The test planted the user's own files under both names beforehand.
var mine = host.readFile(target);
check(mine !== original, "the planted file is the original");

// Keep: the user's file stays as it was.
check(fetch(String(fileIds[docName]), [choose(prompt.Skip)]) === true, "keep: RecvFile failed");
check(host.readFile(target) === mine, "keep: the user's file changed");

// New name.
check(fetch(String(fileIds[docName]), [choose(prompt.NewNameChoice, "Renamed " + docName)]) === true,
      "rename failed");
check(host.readFile(out + "/Renamed " + docName) === original, "renamed copy differs");
check(host.readFile(target) === mine, "rename: the user's file changed");

// A new name that exists again asks again, preset with "Copy of".
var again = function (w) {
  var preset = w.text(prompt.NewName);
  if (preset !== "Copy of Renamed " + docName) problems.push("second prompt preset: " + preset);
  w.key("Escape");  // the remembered choice (2) with its preset name
};
check(fetch(String(fileIds[docName]), [choose(prompt.NewNameChoice, "Renamed " + docName), again]) ===
          true,
      "rename again failed");
check(host.readFile(out + "/Copy of Renamed " + docName) === original, "copy-of copy differs");

// Overwrite all across two entries: one prompt for both.
var prompts = 0;
var overwriteAll = function (w) {
  prompts++;
  w.click(prompt.Overwrite);
  w.click(prompt.OverwriteAll);
  w.key("Enter");
};
check(fetch(fileIds[docName] + "," + fileIds[otherName], [overwriteAll]) === true, "overwrite all failed");
check(host.readFile(target) === original, "overwrite all: first entry not replaced");
check(host.readFile(out + "/" + otherName) === host.readFile(other), "overwrite all: second entry not replaced");
check(prompts === 1, "overwrite all asked " + prompts + " times");

// ViewFile: into the workspace, no prompt, no message.
ctrl.FileID = String(fileIds[docName]);
var before = user.log.length;
check(ctrl.ViewFile() === true, "ViewFile failed");
check(host.readFile(ctrl.GetTempDir() + docName) === original, "ViewFile copy differs");
var shown = user.log.slice(before).map(function (e) { return e.title; });
check(JSON.stringify(shown) === JSON.stringify(["File Transfer Status"]), "ViewFile showed " + shown);

// A "$" reply: an unknown file id.
ctrl.FileID = "999999";
user.chooseFolder(out);
check(ctrl.RecvFile() === false, "unknown id succeeded");
check(user.log[user.log.length - 1].title === "Error Occurred", "no error report shown");

problems.forEach(function (p) { console.log("PROBLEM " + p); });
console.log(problems.length ? "FAILED" : "ok");
host.exit(problems.length ? 1 : 0);
