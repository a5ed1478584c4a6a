// The service's page: a customer opens an account, sends documents through
// Sendwell's file list or its drop window, sees what the service holds and
// fetches a document back. Everything on the computer goes through
// window.Sendwell (the extension and sendwell-bridge). What the service
// sends back is hostile input: it reaches the page only as text nodes.
"use strict";

(function () {
  const kProgId = "SENDWELL.SendwellCtrl.2";
  const kBridgeMissing = 0x800706ba;
  const kControlGone = 0x8000ffff;  // the page never releases it: its bridge went away
  const kNotAllowed = 0x80070005;
  // The file list offers these types; codes and names in the same order.
  const kDocTypes = "INV|RPT|OTH";
  const kDocTypeNames = "Invoice|Report|Other";
  const kTypeNames = {INV: "Invoice", RPT: "Report", OTH: "Other"};
  // In units of 1,024,000 bytes: what one account may queue at once.
  const kLimit = 1000;

  const $ = (id) => document.getElementById(id);
  let ctrl = null;     // the control, once an account is open
  let account = null;  // {acct, subAcct, folder} open on the page
  let busy = false;
  let shown = false;

  function hex(code) {
    return "0x" + (code >>> 0).toString(16).toUpperCase().padStart(8, "0");
  }

  // Parts are plain strings, or {code: "..."} for something to type.
  function notice(...parts) {
    const box = $("notice");
    box.replaceChildren(...parts.map((part) => {
      if (typeof part === "string") return document.createTextNode(part);
      const code = document.createElement("code");
      code.textContent = part.code;
      return code;
    }));
    box.hidden = parts.length === 0;
  }

  function status(text) {
    $("status").textContent = text;
  }

  function explain(error) {
    if (!error || error.name !== "SendwellError") {
      notice("Something went wrong: " + String((error && error.message) || error));
      return;
    }
    if (error.code === kBridgeMissing || error.code === kControlGone) {
      // Whatever the control held is gone with the bridge.
      ctrl = null;
      shown = false;
      notice("Sendwell's program on this computer is not installed, or it stopped. Run ",
             {code: "sendwell-bridge --install"}, " in a terminal, then reload this page.");
    } else if (error.code === kNotAllowed) {
      ctrl = null;
      notice("This site may not use Sendwell on this computer. To allow it, run ",
             {code: "sendwell-bridge --allow " + location.origin},
             " in a terminal, then reload this page.");
    } else {
      notice("Sendwell could not do that: " + error.message + " (" + hex(error.code) + ")");
    }
  }

  function update() {
    const ready = ctrl !== null && account !== null && !busy;
    $("browse").disabled = !ready;
    $("resend").disabled = !ready;
    $("show").disabled = !ready;
    $("show").textContent = shown ? "Hide drop window" : "Show drop window";
    $("use-account").disabled = busy;
    for (const button of document.querySelectorAll("#documents button")) button.disabled = !ready;
    document.body.dataset.busy = busy ? "yes" : "no";
  }

  // Runs one step with the page's buttons held, and says what went wrong.
  async function run(step) {
    busy = true;
    update();
    try {
      await step();
    } catch (error) {
      explain(error);
    } finally {
      busy = false;
      update();
    }
  }

  function sizeText(bytes) {
    if (bytes < 1024) return bytes + " B";
    if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + " KB";
    return (bytes / (1024 * 1024)).toFixed(1) + " MB";
  }

  function cell(row, text, className) {
    const td = row.insertCell();
    td.textContent = text;
    if (className) td.className = className;
    return td;
  }

  async function listDocuments() {
    const reply = await fetch("/api/documents?acct=" + encodeURIComponent(account.acct),
                              {cache: "no-store"});
    if (!reply.ok) throw new Error("the service answered " + reply.status);
    const documents = (await reply.json()).documents;
    const body = $("documents").tBodies[0];
    body.replaceChildren();
    for (const d of documents) {
      const row = body.insertRow();
      row.dataset.fileId = String(d.file_id);
      cell(row, d.name, "name");
      cell(row, sizeText(d.size), "n");
      cell(row, kTypeNames[d.doc_type] || d.doc_type);
      cell(row, new Date(d.time).toLocaleString(), "when");
      const fetchButton = document.createElement("button");
      fetchButton.type = "button";
      fetchButton.className = "quiet";
      fetchButton.textContent = "Fetch";
      fetchButton.addEventListener("click", () => run(() => fetchDocument(d)));
      row.insertCell().append(fetchButton);
    }
    $("documents").hidden = documents.length === 0;
    $("no-documents").hidden = documents.length !== 0;
    $("no-documents").textContent = "No documents stored for this account yet.";
    update();
  }

  async function fetchDocument(d) {
    await ctrl.set("FileID", String(d.file_id));
    const fetched = await ctrl.call("RecvFile");
    status(fetched ? "Fetched \u201c" + d.name + "\u201d into the folder you chose."
                   : "\u201c" + d.name + "\u201d was not fetched.");
  }

  // The control fires this when an upload is over, sent or not; files that
  // were not sent stay queued for another try.
  async function onSendFilesComplete() {
    try {
      const waiting = await ctrl.call("GetFileCount");
      $("resend").hidden = waiting === 0;
      $("resend").textContent = "Send " + waiting + " waiting file" + (waiting === 1 ? "" : "s");
      const notSent = waiting + (waiting === 1 ? " file was" : " files were") + " not sent.";
      status(waiting === 0 ? "Your documents were sent." : notSent);
      await listDocuments();
    } catch (error) {
      explain(error);
    }
  }

  async function setUp(wanted, previous) {
    if (ctrl === null) {
      const created = await Sendwell.create(kProgId);
      await created.on("SendFilesComplete", onSendFilesComplete);
      ctrl = created;
    } else if (previous && (previous.acct !== wanted.acct || previous.subAcct !== wanted.subAcct)) {
      // Files still waiting were meant for the other account.
      await ctrl.call("EmptyList");
      $("resend").hidden = true;
    }
    const properties = [
      ["Domain", location.host], ["Acct", wanted.acct], ["SubAcct", wanted.subAcct],
      ["TargetSubAcct", wanted.subAcct], ["FolderID", wanted.folder], ["DocTypes", kDocTypes],
      ["DocTypeNames", kDocTypeNames], ["Limit", kLimit], ["IgnoreLimit", false],
      ["Bkgd", "#E8EEF4"],
    ];
    for (const [name, value] of properties) await ctrl.set(name, value);
  }

  async function openAccount(event) {
    event.preventDefault();
    const wanted = {
      acct: $("acct").value.trim(),
      subAcct: $("subacct").value.trim(),
      folder: $("folder").value.trim(),
    };
    if (wanted.acct === "" || wanted.subAcct === "") return;
    localStorage.setItem("sendwell.account", JSON.stringify(wanted));
    await run(async () => {
      // The list needs only the service; it shows even when Sendwell cannot start.
      const previous = account;
      account = wanted;
      status("Account " + wanted.acct + " is open.");
      await listDocuments();
      if (window.Sendwell !== undefined) {
        await setUp(wanted, previous);
        notice();
      }
    });
  }

  function start() {
    try {
      const saved = JSON.parse(localStorage.getItem("sendwell.account") || "null");
      if (saved) {
        $("acct").value = saved.acct || "";
        $("subacct").value = saved.subAcct || "main";
        $("folder").value = saved.folder || "";
      }
    } catch (ignored) {
      // A stored account this page cannot read is simply not offered.
    }
    $("account-form").addEventListener("submit", openAccount);
    $("browse").addEventListener("click", () => run(() => ctrl.call("Browse")));
    $("resend").addEventListener("click", () => run(() => ctrl.call("SendFiles")));
    $("show").addEventListener("click", () => run(async () => {
      await (shown ? ctrl.hide() : ctrl.show());
      shown = !shown;
    }));
    // The extension defines Sendwell before any of the page's scripts run.
    if (window.Sendwell === undefined) {
      notice("Sendwell is not installed in this browser. Add the Sendwell extension ",
             "(in Chromium: ", {code: "chrome://extensions"},
             ", Developer mode, Load unpacked, the extension folder), then reload this page. ",
             "You can still see your stored documents.");
    }
    update();
  }

  start();
})();
