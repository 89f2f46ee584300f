'use strict';
// The page and its Web Worker, in one script. The worker runs bckinfo, the
// WebAssembly module, once for each run: a new instance each time, its
// main() given the run's arguments, the file mounted through WORKERFS so
// that every read takes only its slice of the File. The page shows what the
// runs wrote.

// The command lines the page runs for each file, as a shell would pass them.
const JSON_ARGUMENTS = ['-j', '-l', '--check'];
const TEXT_ARGUMENTS = ['-l', '--check'];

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

  async function run(id, file, args) {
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
    const WORKERFS = FS.filesystems.WORKERFS;
    let read = 0;
    let told = 0;
    const readSlice = WORKERFS.stream_ops.read;
    WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
      let n;
      try {
        n = readSlice.call(this, stream, buffer, offset, length, position);
      } catch (error) {
        // The File could not be read (changed or gone since it was chosen,
        // or a folder dropped): an I/O error, as a failed read() is.
        throw new FS.ErrnoError(29);
      }
      read += n;
      const now = Date.now();
      if (now - told >= 100) {
        told = now;
        postMessage({type: 'progress', id, read, size: file.size});
      }
      return n;
    };
    FS.mkdir('/files');
    FS.mount(WORKERFS, {files: [file]}, '/files');
    FS.chdir('/files');
    const status = bckinfo.callMain(args.concat(['--', file.name]));
    const stdout = out.taken();
    const stderr = err.taken();
    postMessage({type: 'done', id, status, stdout, stderr, read}, [stdout.buffer, stderr.buffer]);
  }

  function runMessage(event) {
    const {id, file, args} = event.data;
    run(id, file, args).catch((error) => postMessage({type: 'done', id, status: -1, failure: String(error)}));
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

  function runInWorker(file, args) {
    return ready.then(() => new Promise((resolve) => {
      waiting = {id: ++nextId, resolve};
      progress.removeAttribute('value');
      worker.postMessage({id: waiting.id, file, args});
    }));
  }

  // Each file in turn: its JSON run, then its text run.
  function add(files) {
    const generation = cancelled;
    for (const file of files) {
      queue = queue.then(async () => {
        if (generation !== cancelled) return;
        running.hidden = false;
        state.textContent = `Reading ${file.name}…`;
        const json = await runInWorker(file, JSON_ARGUMENTS);
        if (generation !== cancelled) return;
        const text = await runInWorker(file, TEXT_ARGUMENTS);
        if (generation !== cancelled) return;
        show(file, json, text);
        running.hidden = true;
        state.textContent = `Read ${file.name}.`;
      }).catch((error) => {
        running.hidden = true;
        state.textContent = `The program could not be started: ${error.message}`;
      });
    }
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

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/x-ndjson'}));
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
  function show(file, json, text) {
    const id = `file-${++sections}`;
    const section = element('section', {class: 'file', 'aria-labelledby': id});
    section.append(element('h2', {id, text: file.name}));
    if (json.failure || text.failure) {
      section.append(element('p', {class: 'message', role: 'alert', text: `The program failed: ${json.failure || text.failure}`}));
      results.append(section);
      return;
    }
    const jsonText = decoder.decode(json.stdout);
    const textOut = decoder.decode(text.stdout);
    const message = decoder.decode(text.stderr);
    section.append(element('p', {class: 'status',
      text: `${formatBytes(file.size)}; bytes read: ${formatBytes(json.read)}; exit status ${text.status}`}));
    section.dataset.status = String(text.status);
    section.dataset.read = String(json.read);
    if (message) section.append(element('pre', {class: 'message', role: 'alert', text: message}));

    const objects = jsonText.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
    const reports = splitText(textOut);
    objects.forEach((object, i) => {
      if (!object.summary) return;
      section.append(savesetView(object, reports[i], `${id}-${i}`));
    });
    if (reports.rest) section.append(element('pre', {class: 'report', text: reports.rest}));

    const jsonBlock = element('details', {class: 'json'},
      element('summary', {text: `JSON Lines (bckinfo ${JSON_ARGUMENTS.join(' ')})`}),
      element('pre', {class: 'jsonl', tabindex: '0', text: jsonText}));
    const copyButton = element('button', {type: 'button', text: 'Copy JSON'});
    copyButton.onclick = () => copy(jsonText, copyButton);
    const downloadButton = element('button', {type: 'button', text: 'Download JSON'});
    downloadButton.onclick = () => download(json.stdout, `${file.name}.jsonl`);
    section.append(element('div', {}, copyButton, downloadButton), jsonBlock);
    results.append(section);
    jsonOfFiles.push(json.stdout);
    $('all').hidden = false;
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

  function savesetView(object, report, id) {
    const view = element('section', {class: 'saveset', 'aria-labelledby': id});
    const tape = object.tape ? `file ${object.tape.file_number}${object.tape.label ? ` (${object.tape.label})` : ''}: ` : '';
    view.append(element('h3', {id, text: `${tape}${object.summary.save_set}`}));
    if (report && report.head) view.append(element('pre', {class: 'summary', text: report.head.replace(/\n+$/, '')}));
    if (report && report.tail) view.append(element('pre', {class: 'verdict', text: report.tail}));
    if (object.check && object.check.verdict) view.append(blockMap(object, report ? report.tail : '', id));
    if (object.files) view.append(listing(object.files, id));
    return view;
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
