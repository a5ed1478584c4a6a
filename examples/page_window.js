// The control on a page, as a person sees it: drop files on the slot (or
// click it) to open the file list. Close the page window to end the run.
//
//   sendwell-host --register build/SendwellNewGUI.OCX
//   sendwell-host examples/page_window.js
//
// Without a display (or with --headless) it shows the page to nobody and
// ends at once.

var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
ctrl.SubAcct = "Demo";
ctrl.IgnoreLimit = 1;
ctrl.DocTypes = "INV|LTR";
ctrl.DocTypeNames = "Invoice|Letter";
page.background = "#336699";
page.embed(ctrl, 100, 50);
if (page.shown) {
  console.log("The control is on the page; close the page window to end.");
} else {
  console.log("No display: nothing is shown and the run ends now. Run it on a desktop, " +
              "without --headless, to see the control.");
}
