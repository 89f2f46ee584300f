#!/usr/bin/env python3
"""The page (web/, built into BCKINFO_TEST_PAGE) in headless Chromium.

Usage: page_test.py BCKINFO BENCH_INPUTS SOURCE_DIR WORK_DIR

The page, served from 127.0.0.1 by a server of the test's own, is given
through its file input the samples (a tape image, a damaged and a cut
saveset among them), the fuzzing corpus (zips, a .tar.gz and a .gz of
savesets and of tape images among them), an empty file and a sparse tape
image of 5 GiB; and a saveset is dropped on it. For
each it must show what the command line shows (the summary, the listing
as a table, the verdict, the messages, the lines of --repair) and download
byte for byte the JSON Lines the command line writes, and the clean copies
its --repair writes; it must read each file at most once; the damaged
saveset's block map must mark its bad block; the sparse image must be read
in slices; no request may leave the page after it loads and nothing may be
logged to its console; the results must be reachable and usable by keyboard
and fit 320 pixels. A whole saveset of 160 MiB (made by BENCH_INPUTS, the
benchmark's maker) shows the progress of its check, which can be
cancelled; read through once, its block map has a cell for each run of
blocks, and its text comes when it is asked to be read again. It leaves a
screenshot, page.png, in WORK_DIR.

Exit status 77 (skipped): no page was asked for, or no browser is installed.
"""

import functools
import glob
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import zipfile

SKIP = 77
PAGE_FILES = {'/index.html', '/page.js', '/bckinfo.js', '/bckinfo.wasm'}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f'FAILED: {what}', flush=True)
    return condition


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, directory):
        self.paths = []
        handler = functools.partial(Handler, directory=directory)
        super().__init__(('127.0.0.1', 0), handler)


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        self.server.paths.append(self.path)


def command_line(cli, path, arguments):
    """What the command line writes for the file, run in its folder under
    its bare name, as the page names it."""
    done = subprocess.run([cli, *arguments, '--', os.path.basename(path)], cwd=os.path.dirname(path),
                          capture_output=True, check=False)
    return done.stdout, done.stderr, done.returncode


def repaired(cli, path, scratch):
    """What the command line writes for the file with -l --check --repair
    clean, run in a folder of its own where the file is linked under its
    name, as the page runs it; and the clean copies it wrote there, by name."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    os.symlink(path, os.path.join(scratch, os.path.basename(path)))
    done = subprocess.run([cli, '-l', '--check', '--repair', 'clean', '--', os.path.basename(path)], cwd=scratch,
                          capture_output=True, check=False)
    copies = {}
    if os.path.isdir(os.path.join(scratch, 'clean')):
        for name in os.listdir(os.path.join(scratch, 'clean')):
            with open(os.path.join(scratch, 'clean', name), 'rb') as f:
                copies[name] = f.read()
    return done.stdout, done.stderr, copies


def browser(download_dir):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for argument in ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                     '--window-size=1100,1400', '--no-first-run', '--disable-extensions',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync']:
        options.add_argument(argument)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    options.add_experimental_option('prefs', {'download.default_directory': download_dir,
                                              'download.prompt_for_download': False,
                                              'profile.default_content_setting_values.automatic_downloads': 1})
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': download_dir})
    return driver


def wait_for(driver, script, what, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f'timed out waiting for {what}')


def section_of(driver, index):
    """What the page shows for its index-th file."""
    return driver.execute_script('''
      const s = document.querySelectorAll('section.file')[arguments[0]];
      const texts = (selector) => Array.from(s.querySelectorAll(selector), (e) => e.textContent);
      return {
        name: s.querySelector('h2').textContent,
        status: s.dataset.status, read: Number(s.dataset.read),
        messages: texts('pre.message'), summaries: texts('pre.summary'), verdicts: texts('pre.verdict'),
        reports: texts('pre.report'), json: s.querySelector('pre.jsonl').textContent,
        tables: Array.from(s.querySelectorAll('table.files'), (t) =>
          Array.from(t.tBodies[0].rows, (r) => Array.from(r.cells, (c) => c.textContent))),
        maps: Array.from(s.querySelectorAll('.map'), (m) =>
          Array.from(m.children, (c) => [Number(c.dataset.block), c.dataset.kind, c.getAttribute('aria-label')])),
        copies: Array.from(s.querySelectorAll('button.clean-copy'), (b) => b.dataset.name),
        facts: Array.from(s.querySelectorAll('table.facts'), (t) =>
          Object.fromEntries(Array.from(t.tBodies[0].rows, (r) => [r.cells[0].textContent, r.cells[1].textContent]))),
        again: s.querySelector('button.again') !== null,
      };''', index)


def downloaded(driver, download_dir, button, name):
    """The bytes of the file that button downloads."""
    target = os.path.join(download_dir, name)
    if os.path.exists(target):
        os.remove(target)
    driver.execute_script('arguments[0].click()', button)
    end = time.monotonic() + 20
    while time.monotonic() < end:
        if os.path.exists(target) and not glob.glob(os.path.join(download_dir, '*.crdownload')):
            with open(target, 'rb') as f:
                return f.read()
        time.sleep(0.05)
    raise AssertionError(f'no download of {name}')


def check_file(driver, cli, index, path, scratch, reads=1):
    """What the page shows for the file against what the command line
    writes: its JSON, its text with the clean copies' lines, its exit
    status, its messages, the buttons for the copies written; and that the
    page read it at most reads times."""
    name = os.path.basename(path)
    shown = section_of(driver, index)
    json_out, _, status = command_line(cli, path, ['-j', '-l', '--check'])
    _, _, text_status = command_line(cli, path, ['-l', '--check'])
    check(status == text_status, f'{name}: the JSON run\'s status {status}, the text run\'s {text_status}')
    text_out, text_err, copies = repaired(cli, path, scratch)
    text = text_out.decode('utf-8', 'replace')
    check(shown['read'] <= reads * os.path.getsize(path), f'{name}: {shown["read"]} bytes read of {os.path.getsize(path)}')
    check(sorted(set(shown['copies'])) == sorted(copies), f'{name}: clean copies offered {shown["copies"]}, not {sorted(copies)}')
    check(shown['name'] == name, f'{name}: shown as {shown["name"]}')
    check(shown['status'] == str(status), f'{name}: exit status {shown["status"]}, the command line\'s {status}')
    check(shown['json'] == json_out.decode('utf-8'), f'{name}: the JSON shown is not the command line\'s')
    message = text_err.decode('utf-8', 'replace')
    check(shown['messages'] == ([message] if message else []), f'{name}: messages {shown["messages"]!r}, not {message!r}')
    objects = [json.loads(line) for line in json_out.splitlines()]
    savesets = [o for o in objects if 'summary' in o]
    # Each listing ends a saveset's part of the text; a saveset cut before
    # its listing is in the text as it is.
    listed = sum(line.startswith('Total of ') for line in text.splitlines())
    check(len(shown['summaries']) == listed, f'{name}: {len(shown["summaries"])} summaries for {listed} listings')
    # The page's parts of the text report, in order, make up the command
    # line's: the summaries and verdicts as they are, the listings as tables.
    at = 0
    for part in [p for pair in zip(shown['summaries'], shown['verdicts']) for p in pair] + shown['reports']:
        found = text.find(part, at)
        check(found >= 0, f'{name}: {part[:60]!r}... is not in the command line\'s text (in its order)')
        at = max(at, found)
    for saveset, table in zip([o for o in savesets if 'files' in o], shown['tables']):
        check([row[0] for row in table] == [f['name'] for f in saveset['files'][:5000]], f'{name}: the table\'s names')
        check([int(row[1]) for row in table] == [f['blocks_used'] for f in saveset['files'][:5000]], f'{name}: the table\'s blocks')
    for line in text.splitlines():
        if line.startswith('Check:'):
            check(any(line in v for v in shown['verdicts'] + shown['reports']), f'{name}: nothing shows {line!r}')
    for line in text.splitlines():
        if line.startswith(('Repaired:', 'Not repaired:', 'Already whole:')):
            check(any(line in v for v in shown['verdicts'] + shown['reports']), f'{name}: nothing shows {line!r}')
    if not listed:
        check(shown['reports'] == ([text.strip('\n')] if text.strip('\n') else []), f'{name}: the report {shown["reports"]!r}')
    shown['cli_copies'] = copies
    return shown


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    cli, maker, source, work = (os.path.abspath(a) for a in sys.argv[1:])
    page = os.environ.get('BCKINFO_TEST_PAGE')
    if not page:
        print('BCKINFO_TEST_PAGE is not set: no page to test (cmake --workflow --preset web-test sets it)')
        return SKIP
    if not os.path.exists(os.path.join(page, 'bckinfo.wasm')):
        print(f'no page in {page}: build it first (cmake --workflow --preset web)')
        return 1
    try:
        import selenium  # noqa: F401
    except ImportError:
        print('no browser to test the page in: apt-get install chromium chromium-driver python3-selenium')
        return SKIP
    if not shutil.which('chromium') or not shutil.which('chromedriver'):
        print('no browser to test the page in: apt-get install chromium chromium-driver python3-selenium')
        return SKIP
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    os.makedirs(work, exist_ok=True)
    inputs = os.path.join(work, 'inputs')
    shutil.rmtree(inputs, ignore_errors=True)
    os.makedirs(inputs)
    download_dir = os.path.join(work, 'downloads')
    shutil.rmtree(download_dir, ignore_errors=True)
    os.makedirs(download_dir)
    # A sparse tape image of 5 GiB: site1.tap and zeros to the end.
    sparse = os.path.join(inputs, 'sparse.tap')
    shutil.copyfile(os.path.join(source, 'samples', 'site1.tap'), sparse)
    os.truncate(sparse, 5 << 30)
    empty = os.path.join(inputs, 'empty.bin')
    open(empty, 'wb').close()
    # A zip of savesets of one name: a whole one and a damaged one whose
    # mend is the same bytes, two of another name that differ.
    same_names = os.path.join(inputs, 'same-names.zip')
    with zipfile.ZipFile(same_names, 'w', zipfile.ZIP_DEFLATED) as z:
        for member in ['samples/reports.bck', 'samples/reports-damaged.bck', 'tests/fuzz/corpus/transfer-lf-to-crlf.bck',
                       'tests/fuzz/corpus/transfer-framed-odd.bck']:
            z.write(os.path.join(source, member), os.path.basename(member))
    # The samples, and the fuzzing corpus's savesets, tape images, damaged
    # transfers, archives (a zip in a zip, a read error inside a zip among
    # them) and compressed files, and files that hold none.
    corpus = sorted(glob.glob(os.path.join(source, 'tests', 'fuzz', 'corpus', '*')))
    files = sorted(glob.glob(os.path.join(source, 'samples', '*.bck'))) + [
        os.path.join(source, 'samples', 'site1.tap')] + corpus + [same_names, empty, sparse]
    archives = [files.index(os.path.join(source, 'tests', 'fuzz', 'corpus', name))
                for name in ('container-stored.zip', 'container.tar.gz')]
    damaged = files.index(os.path.join(source, 'samples', 'reports-damaged.bck'))
    cut = files.index(os.path.join(source, 'samples', 'reports-cut.bck'))
    whole_sample = files.index(os.path.join(source, 'samples', 'reports.bck'))
    scratch = os.path.join(work, 'scratch')

    size = sum(os.path.getsize(os.path.join(page, name[1:])) for name in PAGE_FILES)
    print(f'the page: {size} bytes')
    check(size <= 2 << 20, f'the page is {size} bytes, more than 2 MiB')

    server = Server(page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f'http://127.0.0.1:{server.server_address[1]}'
    driver = browser(download_dir)
    try:
        driver.get(f'{base}/index.html')
        wait_for(driver, "return document.getElementById('state').textContent.startsWith('Ready')", 'the program')
        loaded = list(server.paths)
        check(set(loaded) <= PAGE_FILES | {'/favicon.ico'} and '/bckinfo.wasm' in loaded, f'the page loaded {loaded}')

        driver.find_element(By.ID, 'files').send_keys('\n'.join(files))
        wait_for(driver, f"return document.querySelectorAll('section.file').length === {len(files)} && "
                 "document.getElementById('running').hidden", 'every file', timeout=240)
        shown = [check_file(driver, cli, i, path, scratch) for i, path in enumerate(files)]
        # Downloaded, byte for byte: one file's JSON Lines, and every file's,
        # which are what bckinfo -j -l --check writes for them in turn.
        name = os.path.basename(files[damaged])
        button = driver.execute_script(
            f"return Array.from(document.querySelectorAll('section.file')[{damaged}].querySelectorAll('button'))"
            ".find((b) => b.textContent === 'Download JSON')")
        check(downloaded(driver, download_dir, button, f'{name}.jsonl') ==
              command_line(cli, files[damaged], ['-j', '-l', '--check'])[0], f'{name}: the JSON downloaded')
        every = b''.join(command_line(cli, path, ['-j', '-l', '--check'])[0] for path in files)
        check(downloaded(driver, download_dir, driver.find_element(By.ID, 'download-all'), 'bckinfo.jsonl') == every,
              'the JSON Lines of every file downloaded')

        # The clean copy: the damaged saveset's, mended, is the file the
        # command line's --repair writes for it, byte for byte; the whole
        # one is said to be whole, and the cut one why it is not mended,
        # with no button.
        copies = shown[damaged]['cli_copies']
        check(list(copies) == ['REPORTS.BCK'], f'the command line mended the damaged saveset into {list(copies)}')
        with open(files[whole_sample], 'rb') as f:
            check(copies.get('REPORTS.BCK') == f.read(), 'the command line\'s mend is not the saveset as written')
        button = driver.execute_script(
            f"return document.querySelectorAll('section.file')[{damaged}].querySelector('button.clean-copy')")
        check(button is not None and button.text == 'Download the clean copy (REPORTS.BCK)', 'no clean copy button')
        if button is not None:
            check(downloaded(driver, download_dir, button, 'REPORTS.BCK') == copies.get('REPORTS.BCK'),
                  'the clean copy downloaded is not what the command line writes')
        check(any('Repaired:          clean/REPORTS.BCK (block 3 rebuilt from its redundancy group; verified)' in v
                  for v in shown[damaged]['verdicts']), f'the damaged saveset\'s verdict {shown[damaged]["verdicts"]}')
        check(not shown[cut]['copies'] and any('Not repaired:      REPORTS.BCK (cut short inside block 5)' in v
                                                  for v in shown[cut]['verdicts']), f'the cut saveset: {shown[cut]}')
        check(not shown[whole_sample]['copies'] and any('Already whole:     reports.bck (nothing written)' in v
                                                           for v in shown[whole_sample]['verdicts']),
              f'the whole saveset: {shown[whole_sample]["verdicts"]}')
        # Savesets of one name: the next free name for other bytes, and
        # nothing more for the same, each button the command line's copy.
        i = files.index(same_names)
        copies = shown[i]['cli_copies']
        check(sorted(copies) == ['MOVED.BCK', 'MOVED.BCK.2', 'REPORTS.BCK'], f'same-names.zip gave {sorted(copies)}')
        check(shown[i]['copies'] == ['REPORTS.BCK', 'REPORTS.BCK', 'MOVED.BCK', 'MOVED.BCK.2'],
              f'same-names.zip offers {shown[i]["copies"]}')
        for button in driver.execute_script(
                f"return Array.from(document.querySelectorAll('section.file')[{i}].querySelectorAll('button.clean-copy'))"):
            name = button.get_attribute('data-name')
            check(downloaded(driver, download_dir, button, name) == copies.get(name), f'same-names.zip: {name} downloaded')
        # Each file is read once: the damaged saveset, every block of it.
        check(shown[damaged]['read'] == os.path.getsize(files[damaged]),
              f'{shown[damaged]["read"]} bytes of the damaged saveset read')

        # The damaged saveset's block map: block 3 bad but restorable from
        # its group, blocks 4 and 6 its groups' redundancy blocks.
        cells = (shown[damaged]['maps'] or [[]])[0]
        check([kind for _, kind, _ in cells] == ['good', 'good', 'restorable', 'redundancy', 'good', 'redundancy'],
              f'the damaged saveset\'s block map {cells}')
        check(cells[2][2] == 'Block 3 at byte 16384: block CRC mismatch, restorable from its group',
              f'block 3 is told as {cells[2][2]!r}')
        # The page reads archives as the command line does: a saveset in
        # the zip and in the .tar.gz, each shown with its listing.
        for i in archives:
            check(shown[i]['tables'] and shown[i]['verdicts'],
                  f'{shown[i]["name"]}: no saveset shown')
        # The sparse image is read in slices: what the command line reads.
        check(shown[-1]['read'] < 1 << 20, f'{shown[-1]["read"]} bytes read of the sparse image')
        check(len(shown[-1]['summaries']) == 2, 'the sparse image\'s two savesets')

        # The keyboard path: from the top, Tab reaches the file input, a
        # listing's sort button (Enter sorts) and the damaged saveset's
        # block map, whose arrows move from block to block and tell each.
        keys = ActionChains(driver)
        driver.execute_script('document.activeElement.blur(); window.scrollTo(0, 0);')
        reached = []
        for _ in range(400):
            keys.send_keys(Keys.TAB).perform()
            active = driver.switch_to.active_element
            reached.append(driver.execute_script(
                "const e = arguments[0]; return e.id || e.className || e.textContent.slice(0, 30);", active))
            if active.get_attribute('id') == 'files':
                check(len(reached) <= 2, f'the file input is not the first control: {reached}')
            if 'cell' in (active.get_attribute('class') or '') and active.get_attribute('aria-label').startswith('Block 1:'):
                if driver.execute_script("return arguments[0].closest('section.file') === "
                                         f"document.querySelectorAll('section.file')[{damaged}]", active):
                    break
        else:
            check(False, f'Tab never reached the damaged saveset\'s block map: {reached[:40]}')
        check('files' in reached, 'Tab never reached the file input')
        keys.send_keys(Keys.ARROW_RIGHT).perform()
        keys.send_keys(Keys.ARROW_RIGHT).perform()
        told = driver.execute_script(
            "return document.activeElement.closest('.blockmap').querySelector('.told').textContent")
        check(told == 'Block 3 at byte 16384: block CRC mismatch, restorable from its group', f'the arrows told {told!r}')
        keys.send_keys(Keys.END).perform()
        check(driver.switch_to.active_element.get_attribute('data-block') == '6', 'End goes to the last block')
        # The map is one stop: the next Tab goes on to the listing's Name
        # heading, where Enter sorts.
        keys.send_keys(Keys.TAB).perform()
        check(driver.execute_script(
            "const e = document.activeElement; return e.closest('th') !== null && e.closest('th').cellIndex === 0 && "
            f"e.closest('section.file') === document.querySelectorAll('section.file')[{damaged}]"),
            'Tab from the block map does not reach its listing\'s Name heading')
        keys.send_keys(Keys.ENTER).perform()
        keys.send_keys(Keys.ENTER).perform()
        names = driver.execute_script(
            f"return Array.from(document.querySelectorAll('section.file')[{damaged}].querySelector('table.files')"
            ".tBodies[0].rows, (r) => r.cells[0].textContent)")
        check(names == sorted(names, reverse=True), f'Enter twice on Name sorts down: {names}')

        # 320 pixels wide: nothing but the reports' own boxes scrolls.
        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': 320, 'height': 800, 'deviceScaleFactor': 1, 'mobile': True})
        time.sleep(0.3)
        widths = driver.execute_script('return [document.documentElement.scrollWidth, window.innerWidth]')
        check(widths[0] <= widths[1], f'at 320 pixels the page is {widths[0]} wide')
        driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

        # A screenshot of the damaged saveset's report, for README.
        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': 680, 'height': 820, 'deviceScaleFactor': 1, 'mobile': False})
        driver.execute_script(
            "const s = document.querySelectorAll('section.file');"
            f"document.querySelector('#results').prepend(s[{damaged}]);"
            "document.querySelector('.saveset').scrollIntoView();"
            "document.querySelector('section.file .map .cell').focus();")
        keys.send_keys(Keys.ARROW_RIGHT).send_keys(Keys.ARROW_RIGHT).perform()
        driver.execute_script("window.scrollTo(0, document.querySelector('section.file').offsetTop - 8)")
        time.sleep(0.2)
        driver.save_screenshot(os.path.join(work, 'page.png'))

        # Dropped on the page, a file is read as one chosen is.
        dropped = files[damaged]
        with open(dropped, 'rb') as f:
            content = list(f.read())
        driver.execute_script('''
          const t = new DataTransfer();
          t.items.add(new File([new Uint8Array(arguments[0])], arguments[1]));
          document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));''',
                              content, os.path.basename(dropped))
        files.append(dropped)
        wait_for(driver, f"return document.querySelectorAll('section.file').length === {len(files)} && "
                 "document.getElementById('running').hidden", 'the file dropped')
        check_file(driver, cli, len(files) - 1, dropped, scratch)

        # A long check shows its progress and can be cancelled; the page
        # then reads the next file given. Read through, a saveset of more
        # blocks than the map has cells gets a cell for each run of them.
        subprocess.run([maker, '--whole', inputs, '160', '0'], check=True, stdout=subprocess.DEVNULL)
        whole = os.path.join(inputs, 'whole.bck')
        before = len(files)
        driver.find_element(By.ID, 'files').send_keys(whole)
        wait_for(driver, "return document.getElementById('progress').value > 0", 'the progress of a check')
        driver.find_element(By.ID, 'cancel').click()
        check(driver.find_element(By.ID, 'state').text == 'Cancelled.', 'the check was not cancelled')
        driver.find_element(By.ID, 'files').send_keys(whole)
        wait_for(driver, f"return document.querySelectorAll('section.file').length === {before + 1} && "
                 "document.getElementById('running').hidden", 'the whole saveset', timeout=240)
        check(len(driver.find_elements(By.CSS_SELECTOR, 'section.file')) == before + 1, 'the cancelled run was shown')
        # Too big to keep while it is read, it is read once for its JSON,
        # listing and block map; asked, again for its text and clean copy.
        size = os.path.getsize(whole)
        big = section_of(driver, before)
        check(big['again'] and not big['summaries'] and big['read'] == size,
              f'the big saveset: {big["read"]} bytes read of {size}, its text {big["summaries"]}')
        big_json = command_line(cli, whole, ['-j', '-l', '--check'])[0]
        check(big['json'] == big_json.decode('utf-8'), 'the big saveset\'s JSON is not the command line\'s')
        big_object = json.loads(big_json)
        told = {key: value if isinstance(value, str) else json.dumps(value) for key, value in big_object['summary'].items()}
        told['check.verdict'] = big_object['check']['verdict']
        check(len(big['facts']) == 1 and told.items() <= big['facts'][0].items(), f'the big saveset\'s facts {big["facts"]}')
        blocks = json.loads(command_line(cli, whole, ['-j', '--check'])[0])['check']
        blocks = blocks['data_blocks'] + blocks['redundancy_blocks']
        per = -(-blocks // 4096)
        check(per > 1 and len(big['maps'][0]) == -(-blocks // per), f'{len(big["maps"][0])} cells for {blocks} blocks')
        check(big['maps'][0][0][2] == f'Blocks 1 to {per}: good', f'the first cell is told as {big["maps"][0][0][2]!r}')
        driver.execute_script(f"document.querySelectorAll('section.file')[{before}].querySelector('button.again').click()")
        wait_for(driver, f"return !document.querySelectorAll('section.file')[{before}].querySelector('button.again') && "
                 "document.getElementById('running').hidden", 'the big saveset read again', timeout=240)
        big = check_file(driver, cli, before, whole, scratch, reads=2)
        check(big['read'] == 2 * size and big['summaries'], f'the big saveset read again: {big["read"]} bytes read')

        # No request after the page loaded, none elsewhere, and a quiet console.
        check(server.paths == loaded, f'requests after the page loaded: {server.paths[len(loaded):]}')
        for entry in driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                url = message['params']['request']['url']
                check(url.startswith(('blob:', 'data:')) or
                      (url.startswith(base) and url[len(base):] in PAGE_FILES), f'a request for {url}')
        for entry in driver.get_log('browser'):
            check(False, f'the console: {entry["level"]} {entry["message"]}')

        # A page served without its module says so, and a file given then
        # freezes nothing.
        broken = os.path.join(work, 'broken')
        shutil.rmtree(broken, ignore_errors=True)
        os.makedirs(broken)
        for name in PAGE_FILES - {'/bckinfo.wasm'}:
            shutil.copyfile(os.path.join(page, name[1:]), os.path.join(broken, name[1:]))
        without = Server(broken)
        threading.Thread(target=without.serve_forever, daemon=True).start()
        driver.get(f'http://127.0.0.1:{without.server_address[1]}/index.html')
        said = wait_for(driver, "const t = document.getElementById('state').textContent; "
                        "return t.startsWith('The program could not be started') && t", 'the page without its module')
        driver.find_element(By.ID, 'files').send_keys(files[damaged])
        time.sleep(0.5)
        check(driver.find_element(By.ID, 'state').text == said and
              not driver.find_elements(By.CSS_SELECTOR, 'section.file'), 'without its module, the page read a file')
        without.shutdown()
    finally:
        driver.quit()
        server.shutdown()
    if failures:
        print(f'{len(failures)} failures')
        return 1
    print(f'the page showed what the command line shows for {len(files)} files')
    return 0


if __name__ == '__main__':
    sys.exit(main())
