'use strict';
// The page and its Web Worker, in one script. The worker runs bckinfo, the
// WebAssembly module, for each file: a new instance for each run, its
// main() given the run's arguments, the file mounted through WORKERFS so
// that every read takes only its slice of the File. The page shows what the
// runs wrote.
//
// Each file is read once: the slices the first run reads are kept, and
// the second run reads them again from memory. A file whose slices take
// more than KEPT_BYTES cannot all be kept: the page then shows what its
// JSON run wrote, and reads it again for the text only when asked.

// The command lines the page runs for each file, as a shell would pass them.
const JSON_ARGUMENTS = ['-j', '-l', '--check'];
// The text run also writes each saveset's clean copy into a folder in
// memory, for the page to offer for download.
const COPIES = 'clean';
const TEXT_ARGUMENTS = ['-l', '--check', '--repair', COPIES];
const KEPT_BYTES = 128 << 20;
// The most bytes of clean copies a run may write: past them a write fails
// as on a full disk, and the run says so for the saveset it was writing.
const COPY_BYTES = 512 << 20;

if (typeof document === 'undefined') {
  worker();
} else {
  page();
}

function worker() {
  // The first worker loads the module, while the page loads, and hands
  // the page the compiled module and the two scripts: a worker that takes
  // the place of one cancelled is made of them, with no request. Then
  // nothing in the worker may reach the network.
  let compiled;
  const offline = () => {
    for (const name of ['fetch', 'XMLHttpRequest', 'WebSocket', 'EventSource']) self[name] = undefined;
  };
  if (typeof createBckinfo === 'undefined') {
    importScripts('bckinfo.js');
    compiled = WebAssembly.compileStreaming(fetch('bckinfo.wasm'));
    const scripts = Promise.all(['bckinfo.js', 'page.js'].map((name) => fetch(name).then((r) => r.text())));
    Promise.all([compiled, scripts]).then(([module, [glue, script]]) => {
      offline();
      postMessage({type: 'ready', module, source: `${glue}\n;(function () {\n${script}\n})();\n`});
    }, (error) => postMessage({type: 'failed', message: String(error)}));
  } else {
    offline();
    compiled = new Promise((resolve) => {
      onmessage = (event) => {
        onmessage = runMessage;
        resolve(event.data.module);
        postMessage({type: 'ready'});
      };
    });
  }

  // Bytes as they are written, one at a time (the module's standard
  // streams are devices that take a byte a call).
  class Bytes {
    constructor() { this.bytes = new Uint8Array(4096); this.length = 0; }
    push(byte) {
      if (this.length === this.bytes.length) {
        const more = new Uint8Array(this.bytes.length * 2);
        more.set(this.bytes);
        this.bytes = more;
      }
      this.bytes[this.length++] = byte;
    }
    taken() { return this.bytes.slice(0, this.length); }
  }

  // The File's bytes as the runs read them, in pages: each page read from
  // the File is kept, the first read first let go once they take more than
  // KEPT_BYTES (then the file overflowed). The pages last read are those
  // a run reads again soonest: a --repair run reads again the bytes it
  // would have the system copy, where no system copies them, as here.
  const PAGE = 4096;
  class Slices {
    constructor(file) {
      this.file = file;
      this.pages = new Map();  // in the order they were read
      this.kept = 0;
      this.read = 0;  // bytes read from the File
      this.overflowed = false;
    }
    // Copies the bytes at position into buffer; returns how many there are.
    copy(buffer, offset, length, position, ErrnoError) {
      const size = this.file.size;
      if (length === 0 || position >= size) return 0;
      const end = Math.min(size, position + length);
      const first = Math.floor(position / PAGE);
      const last = Math.floor((end - 1) / PAGE);
      const fresh = new Map();
      for (let p = first; p <= last;) {
        if (this.pages.has(p)) {
          fresh.set(p, this.pages.get(p));  // which what is read next may let go
          ++p;
          continue;
        }
        let q = p;
        while (q < last && !this.pages.has(q + 1)) ++q;
        const from = p * PAGE;
        const to = Math.min(size, (q + 1) * PAGE);
        let bytes;
        try {
          bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(this.file.slice(from, to)));
        } catch (error) {
          // The File could not be read (changed or gone since it was
          // chosen, or a folder dropped): an I/O error, as a failed read() is.
          throw new ErrnoError(29);
        }
        if (bytes.length !== to - from) throw new ErrnoError(29);
        this.read += bytes.length;
        for (let k = p; k <= q; ++k) {
          const page = bytes.subarray((k - p) * PAGE, Math.min(bytes.length, (k - p + 1) * PAGE));
          fresh.set(k, page);
          this.pages.set(k, page);
        }
        this.kept += bytes.length;
        for (const [k, page] of this.pages) {
          if (this.kept <= KEPT_BYTES) break;
          this.pages.delete(k);
          this.kept -= page.length;
          this.overflowed = true;
        }
        p = q + 1;
      }
      for (let k = first; k <= last; ++k) {
        const page = fresh.get(k);
        const from = Math.max(position, k * PAGE);
        const to = Math.min(end, k * PAGE + page.length);
        buffer.set(page.subarray(from - k * PAGE, to - k * PAGE), offset + from - position);
      }
      return end - position;
    }
  }

  // One run of the module over the file; what it wrote, and for a run
  // with --repair the copies it wrote.
  async function run(id, slices, args) {
    const file = slices.file;
    const out = new Bytes();
    const err = new Bytes();
    const module = await compiled;
    const bckinfo = await createBckinfo({
      noInitialRun: true,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(module, imports).then((instance) => done(instance));
        return {};
      },
      stdin: () => null,
      stdout: (byte) => { if (byte !== null) out.push(byte & 0xff); },
      stderr: (byte) => { if (byte !== null) err.push(byte & 0xff); },
      print: () => {},
      printErr: () => {},
    });
    const FS = bckinfo.FS;
    let told = 0;
    FS.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
      const n = slices.copy(buffer, offset, length, position, FS.ErrnoError);
      const now = Date.now();
      if (now - told >= 100) {
        told = now;
        postMessage({type: 'progress', id, read: position + n, size: file.size});
      }
      return n;
    };
    // The copies' folder in memory: a write that would take the bytes the
    // run has written past COPY_BYTES fails, as on a full disk (ENOSPC).
    const fileStream = FS.filesystems.MEMFS.ops_table.file.stream;
    const write = fileStream.write;
    let written = 0;
    fileStream.write = function (stream, buffer, offset, length, position, canOwn) {
      const more = position + length - stream.node.usedBytes;
      if (more > 0) {
        if (written + more > COPY_BYTES) throw new FS.ErrnoError(51);
        written += more;
      }
      return write.call(this, stream, buffer, offset, length, position, canOwn);
    };
    // The file under its own name in the working folder, where the run
    // also makes its folder of copies: a link to it where WORKERFS has it.
    FS.mkdir('/files');
    FS.mount(FS.filesystems.WORKERFS, {files: [file]}, '/files');
    FS.mkdir('/run');
    FS.symlink(`/files/${file.name}`, `/run/${file.name}`);
    FS.chdir('/run');
    const status = bckinfo.callMain(args.concat(['--', file.name]));
    const copies = [];
    if (args.includes('--repair') && FS.analyzePath(`/run/${COPIES}`).exists) {
      for (const name of FS.readdir(`/run/${COPIES}`)) {
        if (name === '.' || name === '..') continue;
        copies.push({name, bytes: FS.readFile(`/run/${COPIES}/${name}`)});
      }
    }
    return {status, stdout: out.taken(), stderr: err.taken(), copies};
  }

  // A file's runs: its JSON, then its text from the slices kept (when they
  // could all be kept); or, asked again, its text alone.
  async function runFile(id, file, again) {
    const slices = new Slices(file);
    const json = again ? null : await run(id, slices, JSON_ARGUMENTS);
    const text = again || !slices.overflowed ? await run(id, slices, TEXT_ARGUMENTS) : null;
    const moved = [];
    for (const r of [json, text]) if (r) moved.push(r.stdout.buffer, r.stderr.buffer, ...r.copies.map((c) => c.bytes.buffer));
    postMessage({type: 'done', id, json, text, read: slices.read}, moved);
  }

  function runMessage(event) {
    const {id, file, again} = event.data;
    runFile(id, file, again).catch((error) => postMessage({type: 'done', id, failure: String(error)}));
  }
  if (typeof createBckinfo !== 'undefined' && !onmessage) onmessage = runMessage;
}

function page() {
  const $ = (id) => document.getElementById(id);
  const state = $('state');
  const results = $('results');
  const running = $('running');
  const progress = $('progress');
  const decoder = new TextDecoder();
  let worker = null;
  let ready = null;
  let nextId = 0;
  let waiting = null;  // the run in the worker: {id, resolve}
  let queue = Promise.resolve();
  let cancelled = 0;   // runs queued before this generation are dropped
  const jsonOfFiles = [];  // the JSON Lines of each file shown, in order

  // The worker; a new one after a cancel, which ends the old one.
  let made = null;  // {module, url}: what a worker in place of a cancelled one is made of
  function startWorker(first) {
    worker = made ? new Worker(made.url) : new Worker('page.js');
    if (made) worker.postMessage({module: made.module});
    ready = new Promise((resolve, reject) => {
      worker.onmessage = (event) => {
        const message = event.data;
        if (message.type === 'ready') {
          if (message.module) {
            made = {module: message.module, url: URL.createObjectURL(new Blob([message.source], {type: 'text/javascript'}))};
          }
          resolve();
        } else if (message.type === 'failed') {
          reject(new Error(message.message));
        } else if (message.type === 'progress' && waiting && message.id === waiting.id) {
          progress.max = message.size || 1;
          progress.value = message.read;
          progress.setAttribute('aria-valuetext', `${formatBytes(message.read)} of ${formatBytes(message.size)}`);
        } else if (message.type === 'done' && waiting && message.id === waiting.id) {
          const w = waiting;
          waiting = null;
          w.resolve(message);
        }
      };
      worker.onerror = (event) => reject(new Error(event.message));
    });
    ready.then(() => { if (first) state.textContent = 'Ready: choose or drop files.'; },
               (error) => { state.textContent = `The program could not be started: ${error.message}`; });
  }

  function runInWorker(file, again) {
    return ready.then(() => new Promise((resolve) => {
      waiting = {id: ++nextId, resolve};
      progress.removeAttribute('value');
      worker.postMessage({id: waiting.id, file, again});
    }));
  }

  // Each file in turn, or read again for its text: what done() is given is
  // the worker's answer, or null when it was cancelled.
  function queueRun(file, again, done) {
    const generation = cancelled;
    queue = queue.then(async () => {
      if (generation !== cancelled) return;
      running.hidden = false;
      state.textContent = `Reading ${file.name}${again ? ' again' : ''}…`;
      const answer = await runInWorker(file, again);
      if (generation !== cancelled || !answer) return;
      done(answer);
      running.hidden = true;
      state.textContent = `Read ${file.name}.`;
    }).catch((error) => {
      running.hidden = true;
      state.textContent = `The program could not be started: ${error.message}`;
    });
  }

  function add(files) {
    for (const file of files) queueRun(file, false, (answer) => show(file, answer));
  }

  function cancel() {
    ++cancelled;
    if (waiting) {
      const w = waiting;
      waiting = null;
      worker.terminate();
      startWorker(false);
      w.resolve(null);
    }
    running.hidden = true;
    state.textContent = 'Cancelled.';
  }

  function formatBytes(n) {
    const units = ['bytes', 'KiB', 'MiB', 'GiB', 'TiB'];
    let unit = 0;
    let value = n;
    while (value >= 1024 && unit < units.length - 1) { value /= 1024; ++unit; }
    return unit === 0 ? `${n} bytes` : `${value.toFixed(1)} ${units[unit]}`;
  }

  function element(name, attributes = {}, ...children) {
    const e = document.createElement(name);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === 'text') e.textContent = value;
      else if (key === 'class') e.className = value;
      else e.setAttribute(key, value);
    }
    for (const child of children) if (child) e.append(child);
    return e;
  }

  function download(bytes, name, type = 'application/x-ndjson') {
    const url = URL.createObjectURL(new Blob([bytes], {type}));
    const a = element('a', {href: url, download: name});
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // The clipboard is there only for a page served from this machine or
  // over HTTPS.
  function copy(text, button) {
    const refused = () => { state.textContent = 'The browser did not let the page copy: select the text instead.'; };
    if (navigator.clipboard) navigator.clipboard.writeText(text).then(() => { state.textContent = 'Copied.'; }, refused);
    else refused();
    button.focus();
  }

  let sections = 0;
  function show(file, answer) {
    const id = `file-${++sections}`;
    const section = element('section', {class: 'file', 'aria-labelledby': id});
    section.append(element('h2', {id, text: file.name}));
    results.append(section);
    if (answer.failure) {
      section.append(element('p', {class: 'message', role: 'alert', text: `The program failed: ${answer.failure}`}));
      return;
    }
    const json = answer.json;
    const jsonText = decoder.decode(json.stdout);
    section.dataset.status = String(json.status);
    section.dataset.read = String(answer.read);
    const status = element('p', {class: 'status'});
    const told = (read) => {
      status.textContent = `${formatBytes(file.size)}; bytes read: ${formatBytes(read)}; exit status ${json.status}`;
    };
    told(answer.read);
    const body = element('div', {class: 'report-body'});
    const objects = jsonText.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
    const fill = (text) => {
      const reports = text ? splitText(decoder.decode(text.stdout)) : [];
      const message = text ? decoder.decode(text.stderr) : decoder.decode(json.stderr);
      const copies = new Map((text ? text.copies : []).map((c) => [c.name, c.bytes]));
      body.replaceChildren();
      if (message) body.append(element('pre', {class: 'message', role: 'alert', text: message}));
      // The k-th saveset listed is the text's k-th part with a listing.
      let listed = 0;
      objects.forEach((object, i) => {
        if (!object.summary) return;
        const report = object.files ? reports[listed++] : undefined;
        body.append(savesetView(object, report, `${id}-${i}`, copies, !text));
      });
      if (reports.rest) body.append(element('pre', {class: 'report', text: reports.rest}), ...cleanCopies(reports.rest, copies));
    };
    section.append(status, body);
    if (answer.text) {
      fill(answer.text);
    } else {
      fill(null);
      // Too big to keep while it was read: its text and clean copies on
      // asking, read again.
      const again = element('button', {type: 'button', class: 'again',
        text: 'Read it again for the text report and the clean copies'});
      const note = element('p', {class: 'note', text: `A file this big (more than ${KEPT_BYTES >> 20} MiB read) is read once, `
        + 'for what its JSON says: its summary, listing and block map. The text report and the clean copies read it again.'});
      again.onclick = () => {
        again.disabled = true;
        queueRun(file, true, (more) => {
          note.remove();
          again.remove();
          if (more.failure) {
            body.append(element('p', {class: 'message', role: 'alert', text: `The program failed: ${more.failure}`}));
            return;
          }
          section.dataset.read = String(answer.read + more.read);
          told(answer.read + more.read);
          fill(more.text);
        });
        again.focus();
      };
      section.insertBefore(element('div', {}, note, again), body);
    }

    const jsonBlock = element('details', {class: 'json'},
      element('summary', {text: `JSON Lines (bckinfo ${JSON_ARGUMENTS.join(' ')})`}),
      element('pre', {class: 'jsonl', tabindex: '0', text: jsonText}));
    const copyButton = element('button', {type: 'button', text: 'Copy JSON'});
    copyButton.onclick = () => copy(jsonText, copyButton);
    const downloadButton = element('button', {type: 'button', text: 'Download JSON'});
    downloadButton.onclick = () => download(json.stdout, `${file.name}.jsonl`);
    section.append(element('div', {}, copyButton, downloadButton), jsonBlock);
    jsonOfFiles.push(json.stdout);
    $('all').hidden = false;
  }

  // A button for each clean copy a report's lines say was written (or is
  // there already, the same bytes as another saveset's).
  function cleanCopies(text, copies) {
    const buttons = [];
    for (const line of text.split('\n')) {
      if (!line.startsWith('Repaired:')) continue;
      const path = line.slice('Repaired:'.length).trimStart();
      for (const [name, bytes] of copies) {
        if (!path.startsWith(`${COPIES}/${name} (`)) continue;
        const button = element('button', {type: 'button', class: 'clean-copy', text: `Download the clean copy (${name})`});
        button.dataset.name = name;
        button.onclick = () => download(bytes, name, 'application/octet-stream');
        buttons.push(button);
      }
    }
    return buttons;
  }

  // The text report cut into each saveset's part, in the order of the
  // JSON objects: the lines before its listing, the listing, and the lines
  // from its "Total of" line on. Whatever has no listing stays in rest.
  function splitText(text) {
    const lines = text.split('\n');
    const parts = [];
    let start = 0;
    for (let i = 0; i < lines.length; ++i) {
      if (!lines[i].startsWith('Total of ')) continue;
      let blank = i - 1;
      while (blank >= start && lines[blank] !== '') --blank;
      let end = i + 1;
      while (end < lines.length && !/^\S.*:$/.test(lines[end]) && !lines[end].startsWith('Backup summary')) ++end;
      parts.push({head: lines.slice(start, blank + 1).join('\n'), tail: lines.slice(i, end).join('\n').replace(/\n+$/, '')});
      start = end;
    }
    parts.rest = lines.slice(start).join('\n').replace(/^\n+|\n+$/g, '');
    return parts;
  }

  // untold: there is no text report (yet), only the JSON.
  function savesetView(object, report, id, copies, untold) {
    const view = element('section', {class: 'saveset', 'aria-labelledby': id});
    const tape = object.tape ? `file ${object.tape.file_number}${object.tape.label ? ` (${object.tape.label})` : ''}: ` : '';
    view.append(element('h3', {id, text: `${tape}${object.summary.save_set}`}));
    if (report && report.head) view.append(element('pre', {class: 'summary', text: report.head.replace(/\n+$/, '')}));
    if (report && report.tail) view.append(element('pre', {class: 'verdict', text: report.tail}), ...cleanCopies(report.tail, copies));
    if (untold) view.append(facts(object, id));
    if (object.check && object.check.verdict) view.append(blockMap(object, report ? report.tail : '', id));
    if (object.files) view.append(listing(object.files, id));
    return view;
  }

  // What a saveset's JSON object says of it, member by member, where the
  // text report is not at hand.
  function facts(object, id) {
    const rows = Object.entries(object.summary);
    if (object.check) {
      for (const [key, value] of Object.entries(object.check)) {
        if (typeof value !== 'object' || value === null) rows.push([`check.${key}`, value]);
      }
    }
    const table = element('table', {class: 'facts', id: `${id}-facts`});
    table.append(element('caption', {text: 'What its JSON says'}));
    const body = element('tbody');
    for (const [key, value] of rows) {
      body.append(element('tr', {}, element('th', {scope: 'row', text: key}),
        element('td', {text: typeof value === 'string' ? value : JSON.stringify(value)})));
    }
    table.append(body);
    return element('div', {class: 'listing'}, table);
  }

  const MOST_ROWS = 5000;
  function listing(files, id) {
    const columns = [
      {title: 'Name', value: (f) => f.name, class: 'name'},
      {title: 'Blocks', value: (f) => f.blocks_used, number: true},
      {title: 'Bytes', value: (f) => (typeof f.bytes === 'string' ? Number(f.bytes) : f.bytes), number: true},
      {title: 'Created', value: (f) => (f.created || '').replace('T', ' ')},
      {title: 'Owner', value: (f) => f.owner_uic || ''},
      {title: 'Notes', value: (f) => notes(f)},
    ];
    const table = element('table', {class: 'files'});
    table.append(element('caption', {text: `Files (${files.length}); sort by a column's heading`}));
    const head = element('tr');
    const body = element('tbody');
    let order = files.slice();
    const fill = () => {
      body.replaceChildren(...order.slice(0, MOST_ROWS).map((f) => element('tr', {},
        ...columns.map((c) => element('td', {class: c.number ? 'number' : c.class || '', text: String(c.value(f))})))));
    };
    columns.forEach((column) => {
      const th = element('th', {scope: 'col', class: column.number ? 'number' : '', 'aria-sort': 'none'});
      const button = element('button', {type: 'button', text: column.title});
      button.onclick = () => {
        const ascending = th.getAttribute('aria-sort') !== 'ascending';
        for (const other of head.children) other.setAttribute('aria-sort', 'none');
        th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
        const sign = ascending ? 1 : -1;
        order = files.slice().sort((a, b) => {
          const x = column.value(a), y = column.value(b);
          return sign * (column.number ? x - y : x < y ? -1 : x > y ? 1 : 0);
        });
        fill();
      };
      th.append(button);
      head.append(th);
    });
    table.append(element('thead', {}, head), body);
    fill();
    const wrap = element('div', {class: 'listing', id: `${id}-files`}, table);
    if (files.length > MOST_ROWS) wrap.append(element('p', {text: `The first ${MOST_ROWS} of ${files.length} files are shown; the JSON holds them all.`}));
    return wrap;
  }

  function notes(f) {
    const said = [];
    if (f.directory) said.push('directory');
    if (f.complete === false) said.push(f.blocks_present !== undefined ? `incomplete: ${f.blocks_present} of ${f.blocks_used} blocks present` : 'incomplete');
    return said.join('; ');
  }

  const WHAT = {
    read_error: 'read error', header_checksum: 'header checksum mismatch', crc: 'block CRC mismatch',
    block_size: 'wrong block size', number: 'wrong block number', record_overrun: 'record overruns the block',
    repeated: 'repeated', missing: 'missing', parity: 'parity mismatch', group_size: 'group size',
  };
  const KIND = {good: 'good', bad: 'bad', restorable: 'restorable', redundancy: 'redundancy', missing: 'missing or cut'};
  const RANK = {good: 0, redundancy: 1, restorable: 2, missing: 3, bad: 4};
  const MOST_CELLS = 4096;

  // A cell for each block (or each run of blocks), from the check's counts
  // and faults: its place in its group says whether it is a redundancy
  // block; a fault says what is wrong with it, as the text report words it.
  function blockMap(object, verdictText, id) {
    const check = object.check;
    const group = object.summary.group_size || 0;
    let blocks = (check.data_blocks || 0) + (check.redundancy_blocks || 0);
    const cutInside = check.verdict === 'cut' && check.inside_block;
    if (cutInside) ++blocks;
    const worded = new Map();
    for (const line of (verdictText || '').split('\n')) {
      const m = /^\s+Block (\d+) at byte \d+: (.*)$/.exec(line);
      if (m) worded.set(Number(m[1]), m[2]);
    }
    const faults = new Map();
    for (const fault of check.faults || []) {
      faults.set(fault.block, fault);
      if (fault.block > blocks) blocks = fault.block;
    }
    const kindOf = (n) => {
      const fault = faults.get(n);
      if (fault) return fault.what === 'missing' ? 'missing' : fault.restorable ? 'restorable' : 'bad';
      if (cutInside && n === blocks) return 'missing';
      const redundancy = group > 0 && (n % (group + 1) === 0 || (n === blocks && check.verdict !== 'cut' && check.redundancy_blocks > 0));
      return redundancy ? 'redundancy' : 'good';
    };
    const describe = (n) => {
      const fault = faults.get(n);
      if (fault) return `Block ${n} at byte ${fault.offset}: ${worded.get(n) || WHAT[fault.what] || fault.what}${fault.restorable && !worded.has(n) ? ', restorable' : ''}`;
      if (cutInside && n === blocks) return `Block ${n}: cut short at byte ${check.end}`;
      return `Block ${n}: ${KIND[kindOf(n)]}`;
    };
    const per = Math.max(1, Math.ceil(blocks / MOST_CELLS));
    const wrap = element('div', {class: 'blockmap'});
    wrap.append(element('h4', {id: `${id}-map`, text: per === 1 ? `Block map (${blocks} blocks)` : `Block map (${blocks} blocks, ${per} to a cell)`}));
    const legend = element('ul', {class: 'legend'});
    for (const [kind, label] of Object.entries(KIND)) {
      legend.append(element('li', {}, element('span', {class: `cell ${kind}`, 'aria-hidden': 'true'}), label));
    }
    const told = element('p', {class: 'told', 'aria-live': 'polite'});
    const map = element('div', {class: 'map', role: 'group', 'aria-labelledby': `${id}-map`});
    const cells = [];
    for (let first = 1; first <= blocks; first += per) {
      const last = Math.min(blocks, first + per - 1);
      let kind = 'good';
      const faulty = [];
      for (let n = first; n <= last; ++n) {
        const k = kindOf(n);
        if (RANK[k] > RANK[kind]) kind = k;
        if (faults.has(n) || k === 'missing') faulty.push(n);
      }
      const label = per === 1 ? describe(first)
        : `Blocks ${first} to ${last}: ${faulty.length === 0 ? KIND[kind] : faulty.slice(0, 3).map(describe).join('; ') + (faulty.length > 3 ? `; ${faulty.length - 3} more` : '')}`;
      const cell = element('span', {class: `cell ${kind}`, role: 'img', 'aria-label': label, title: label, tabindex: cells.length === 0 ? '0' : '-1'});
      cell.dataset.block = String(first);
      cell.dataset.kind = kind;
      cells.push(cell);
    }
    if (check.bad_blocks > (check.faults || []).length) {
      wrap.append(element('p', {text: `The check names the first ${(check.faults || []).length} of ${check.bad_blocks} bad blocks; the others are not in the map.`}));
    }
    map.append(...cells);
    const tell = (cell) => { told.textContent = cell.getAttribute('aria-label'); };
    map.addEventListener('mouseover', (event) => { if (event.target.classList.contains('cell')) tell(event.target); });
    map.addEventListener('focusin', (event) => { if (event.target.classList.contains('cell')) tell(event.target); });
    map.addEventListener('keydown', (event) => {
      const at = cells.indexOf(document.activeElement);
      if (at < 0) return;
      const across = Math.max(1, Math.floor(map.clientWidth / (cells[0].offsetWidth + 1)));
      const moves = {ArrowRight: 1, ArrowLeft: -1, ArrowDown: across, ArrowUp: -across, Home: -at, End: cells.length - 1 - at};
      if (!(event.key in moves)) return;
      event.preventDefault();
      const to = Math.min(cells.length - 1, Math.max(0, at + moves[event.key]));
      cells[at].tabIndex = -1;
      cells[to].tabIndex = 0;
      cells[to].focus();
    });
    wrap.append(legend, map, told);
    return wrap;
  }

  startWorker(true);
  $('files').addEventListener('change', (event) => {
    add(Array.from(event.target.files));
    event.target.value = '';  // the same file chosen again is read again
  });
  $('cancel').addEventListener('click', cancel);
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    add(Array.from(event.dataTransfer.files));
  });
  const allJson = () => {
    const length = jsonOfFiles.reduce((sum, bytes) => sum + bytes.length, 0);
    const all = new Uint8Array(length);
    let at = 0;
    for (const bytes of jsonOfFiles) { all.set(bytes, at); at += bytes.length; }
    return all;
  };
  $('copy-all').addEventListener('click', (event) => copy(decoder.decode(allJson()), event.target));
  $('download-all').addEventListener('click', () => download(allJson(), 'bckinfo.jsonl'));
}
