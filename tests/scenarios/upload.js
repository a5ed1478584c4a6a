// Three documents dropped on the control and sent with a chosen type; the
// confirmation, the event, an empty queue. The test checks what the
// service stored.
//   upload.js DOMAIN ACCOUNT DOCUMENT...
var domain = host.args[0], account = host.args[1], files = host.args.slice(2);
var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
page.embed(ctrl, 60, 48);
ctrl.Domain = domain;
ctrl.Acct = account;
ctrl.SubAcct = "S1";
ctrl.TargetSubAcct = "T1";
ctrl.FolderID = "F7";
ctrl.DocTypes = "INV|LTR|OTH";
ctrl.DocTypeNames = "Invoice|Letter|Sendwell Default Document";
ctrl.Limit = 1000000;
ctrl.IgnoreLimit = false;
var fired = 0;
ctrl.attachEvent("SendFilesComplete", function () { fired++; });

var listed = [];
user.answer("Sendwell File List", function (w) {
  listed = w.items(ids.FileList.Files);
  if (w.selected(ids.FileList.DocTypeNames) !== 2) {
    throw new Error("the default type is not preselected");
  }
  w.select(ids.FileList.DocTypeNames, 1);
  w.click(ids.FileList.Send);
});
var confirmation = "";
user.answer("Kelmarsh", function (w) { confirmation = w.text(); w.click(1); });
user.drop(ctrl, files);

var problems = [];
if (listed.length !== files.length) problems.push("the list showed " + listed.length + " files");
if (confirmation.indexOf("have been sent") < 0) problems.push("no confirmation: " + confirmation);
if (fired !== 1) problems.push("SendFilesComplete fired " + fired + " times");
if (ctrl.GetFileCount() !== 0) problems.push(ctrl.GetFileCount() + " files still queued");
var titles = user.log.map(function (e) { return e.title; });
console.log(JSON.stringify(titles));
problems.forEach(function (p) { console.log("PROBLEM " + p); });
host.exit(problems.length ? 1 : 0);
