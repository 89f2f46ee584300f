#!/usr/bin/env python3
"""bckinfo -j checked with parsers that are not the program's own.

Every line written for the samples, for hostile and damaged savesets made
by the project's builder, for the fuzzer's seeds and for operands that
cannot be opened is parsed by Python's json module and by jq, and validated
against docs/bckinfo.schema.json with the jsonschema package. For every
sample the values equal what the text report prints.

    check_json.py BCKINFO MAKE_SAMPLES SOURCE_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

BINARY, MAKER, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])
SCHEMA = json.load(open(os.path.join(SOURCE, "docs", "bckinfo.schema.json"), encoding="utf-8"))
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)
SAMPLES = sorted(os.path.join(SOURCE, "samples", n) for n in os.listdir(os.path.join(SOURCE, "samples")) if n.endswith(".bck"))


def run(args, cwd=None):
    return subprocess.run([BINARY] + args, cwd=cwd, capture_output=True)


def strict_loads(line):
    """json.loads, refusing NaN and the like that JSON does not have."""
    def refuse(name):
        raise ValueError(f"not JSON: {name}")
    return json.loads(line, parse_constant=refuse)


class Operands:
    """A folder of every kind of operand."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="bckinfo-json-")
        subprocess.run([MAKER, "--hostile", self.folder], check=True)
        for sample in SAMPLES:
            shutil.copy(sample, self.folder)
        with open(SAMPLES[0], "rb") as whole:
            data = whole.read()
        for name, size in (("cut-in-header.bck", 100), ("cut-in-record.bck", 300)):
            with open(os.path.join(self.folder, name), "wb") as cut:
                cut.write(data[:size])
        # A name in Latin-1, not UTF-8.
        self.latin1_name = b"caf\xe9-\x1b[31m.bck"
        shutil.copy(SAMPLES[0], os.path.join(self.folder.encode(), self.latin1_name))
        # A name with characters that reorder text on a terminal.
        self.bidi_name = "bidi-\u202e-\u2066-\u200f-\u2028.bck".encode()
        shutil.copy(SAMPLES[0], os.path.join(self.folder.encode(), self.bidi_name))
        os.mkdir(os.path.join(self.folder, "a-directory"))
        # Tape images give an object for each saveset on them: apart.
        self.names = sorted(n for n in os.listdir(self.folder.encode())
                            if n != b"a-directory" and not n.endswith(b".tap"))
        self.names += [b"a-directory", b"missing.bck"]

    def remove(self):
        shutil.rmtree(self.folder)


class JsonOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.operands = Operands()

    @classmethod
    def tearDownClass(cls):
        cls.operands.remove()

    def objects(self, options, names, cwd, lines=None):
        """Runs bckinfo -j: one valid object a line, one line an operand
        (or as many as given), nothing on standard error. Returns the
        objects and the status."""
        done = subprocess.run([BINARY.encode()] + options + names, cwd=cwd, capture_output=True)
        self.assertEqual(done.stderr, b"")
        lines_expected = lines
        text = done.stdout.decode("utf-8")  # strict: it must be UTF-8
        self.assertTrue(text.endswith("\n"))
        lines = text[:-1].split("\n")
        self.assertEqual(len(lines), len(names) if lines_expected is None else lines_expected)
        for line in lines:
            # terminal-safe: no controls, nothing that reorders text
            self.assertIsNone(re.search("[\x00-\x1f\x7f-\x9f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]", line), line)
        objects = [strict_loads(line) for line in lines]
        for obj in objects:
            VALIDATOR.validate(obj)
        # jq parses the same output, one value a line (jq writes U+2028 raw,
        # which splitlines() would take for a line end).
        jq = subprocess.run(["jq", "-c", "."], input=done.stdout, capture_output=True, check=True)
        self.assertEqual([json.loads(l) for l in jq.stdout.decode("utf-8").split("\n")[:-1]], objects)
        return objects, done.returncode

    def test_every_operand_gets_one_valid_object(self):
        names = self.operands.names
        for options in ([b"-j"], [b"-j", b"-v"], [b"--json", b"-q"], [b"-vj"]):
            with self.subTest(options=options):
                objects, status = self.objects(options, names, self.operands.folder)
                self.assertEqual(status, 1)
                statuses = {}
                for name, obj in zip(names, objects):
                    statuses[name] = obj["status"]
                    self.assertEqual(obj.get("file_hex"), None if name != self.operands.latin1_name else name.hex())
                    self.assertEqual("error" in obj, obj["status"] != "ok")
                    self.assertEqual("attributes" in obj, b"-v" in options or b"-vj" in options)
                self.assertEqual(statuses[b"missing.bck"], "unreadable")
                self.assertEqual(statuses[b"a-directory"], "unreadable")
                self.assertEqual(statuses[b"cut-in-header.bck"], "truncated")
                self.assertEqual(statuses[b"cut-in-record.bck"], "truncated")
                self.assertEqual(statuses[b"no-data.bck"], "unreadable")
                self.assertEqual(statuses[b"wrong-first-record.bck"], "not_saveset")
                self.assertEqual(statuses[b"controls.bck"], "ok")

    def test_characters_that_reorder_text_are_escaped(self):
        done = subprocess.run([BINARY.encode(), b"-j", self.operands.bidi_name], cwd=self.operands.folder,
                              capture_output=True)
        for raw in ("\u202e", "\u2066", "\u200f", "\u2028"):
            self.assertNotIn(raw.encode(), done.stdout)
        self.assertIn(b"\\u202e", done.stdout)
        self.assertEqual(json.loads(done.stdout)["file"].encode(), self.operands.bidi_name)

    def test_tape_images(self):
        folder = self.operands.folder
        objects, status = self.objects([b"-j", b"-v"], [b"labelled.tap", b"cut.tap"], folder, lines=4)
        self.assertEqual(status, 1)
        self.assertEqual([(o["tape"].get("file_number"), o["tape"].get("label"), o["status"]) for o in objects],
                         [(1, "USERS.BCK", "ok"), (2, "DATA.BCK", "ok"), (1, None, "ok"), (None, None, "truncated")])
        self.assertEqual(objects[0]["tape"]["volume"], "SITE\xe91")
        self.assertTrue(objects[2]["tape"]["bad_record"])
        self.assertEqual(objects[3]["tape"]["offset"], 2048 + 8 + 4)
        # A tape with no data file has its one object; labels are cut at a
        # zero byte, as in text, and an EOF1 that miscounts warns in the
        # object of the saveset before it.
        objects, status = self.objects([b"-j"], [b"empty.tap", b"miscounted.tap"], folder)
        self.assertEqual(status, 0)
        self.assertEqual(objects[0]["status"], "not_saveset")
        self.assertEqual(objects[0]["error"], {"label": "empty.tap", "message": "tape image holds no saveset", "errno": None})
        self.assertEqual(objects[0]["tape"], {"volume": "EMPTY1"})
        self.assertEqual((objects[1]["tape"]["label"], objects[1]["tape"]["volume"]), ("DATA.BCK", "V"))
        text = run([b"miscounted.tap"], cwd=folder)
        self.assertEqual(objects[1]["tape"]["warning"], text.stderr.decode().removeprefix("miscounted.tap: ").rstrip("\n"))
        self.assertIn(b"file 1 (DATA.BCK):", text.stdout)

    def test_transfer_damage(self):
        """Copies a transfer damaged: a valid transfer member naming the
        form, with the message text mode writes; read through, the check
        of the saveset before the transfer."""
        folder = self.operands.folder
        forms = {b"transfer-lf-to-crlf.bck": ("lf_to_crlf", False, "intact"),
                 b"transfer-bare-lf.bck": ("lf_to_crlf", True, "intact"),
                 b"transfer-lf-no-crcs.bck": ("lf_to_crlf", False, "intact"),
                 b"transfer-crlf-to-lf.bck": ("crlf_to_lf", None, "cut"),
                 b"transfer-framed.bck": ("record_framing", None, "intact"),
                 b"transfer-framed-odd.bck": ("record_framing", None, "intact"),
                 b"transfer-padded-zero.bck": ("padding", None, "intact"),
                 b"transfer-padded-sub.bck": ("padding", None, "intact")}
        names = sorted(forms)
        objects, status = self.objects([b"-j", b"--check"], names, folder)
        self.assertEqual(status, 1)
        for name, obj in zip(names, objects):
            with self.subTest(name=name):
                form, bare, verdict = forms[name]
                transfer = obj["transfer"]
                self.assertEqual((transfer["form"], transfer.get("bare_lf_only"), obj["check"]["verdict"]),
                                 (form, bare, verdict))
                self.assertEqual(transfer["read_through"], form != "crlf_to_lf")
                text = run([b"--check", b"-q", name], cwd=folder)
                if form == "padding":
                    self.assertEqual((text.stderr, text.returncode), (b"", 0))
                    self.assertEqual(obj["check"]["padding"]["byte"], transfer["pad_byte"])
                else:
                    self.assertEqual(text.stderr.decode(), name.decode() + ": " + transfer["message"] + "\n")
                    self.assertEqual(text.returncode, 1)
        # Without --check: the record framing still, where the summary fails as stored.
        objects, _ = self.objects([b"-j"], [b"transfer-framed.bck"], folder)
        self.assertEqual((objects[0]["status"], objects[0]["transfer"]["form"]), ("ok", "record_framing"))

    def test_files_and_check(self):
        """-l and --check: valid objects for every operand, whole, damaged
        or cut, files and on a tape image; the files and the verdict those
        of the text report."""
        folder = self.operands.folder
        with open(os.path.join(SOURCE, "samples", "reports.bck"), "rb") as whole:
            data = whole.read()
        for name, size in (("reports-cut.bck", 5 * 8192 + 1000), ("reports-no-end.bck", 4 * 8192)):
            with open(os.path.join(folder, name), "wb") as cut:
                cut.write(data[:size])
        names = self.operands.names + [b"reports-cut.bck", b"reports-no-end.bck"]
        for options in ([b"-j", b"-l"], [b"-j", b"--check"], [b"-j", b"-l", b"--check", b"-v"]):
            with self.subTest(options=options):
                objects, status = self.objects(options, names, folder)
                self.assertEqual(status, 1)
                by_name = dict(zip(names, objects))
                self.assertEqual(by_name[b"reports.bck"]["status"], "ok")
                if b"--check" in options:
                    self.assertEqual(by_name[b"reports.bck"]["check"]["verdict"], "intact")
                    self.assertEqual(by_name[b"reports-damaged.bck"]["check"]["verdict"], "damaged")
                    self.assertEqual(by_name[b"reports-damaged.bck"]["check"]["faults"],
                                     [{"block": 3, "offset": 16384, "what": "crc", "restorable": True}])
                self.assertEqual(by_name[b"reports-cut.bck"]["check"]["verdict"], "cut")
                self.assertEqual(by_name[b"reports-no-end.bck"]["check"]["inside_block"], False)
                if b"-l" in options:
                    files = by_name[b"reports.bck"]["files"]
                    text = run([b"-q", b"-l", b"reports.bck"], cwd=folder).stdout.decode("latin-1").splitlines()
                    listed = text[text.index("") + 1:-1]
                    self.assertEqual([f["name"] for f in files], [line.split()[0] for line in listed])
                    self.assertEqual([f["blocks_used"] for f in files], [int(line.split()[1]) for line in listed])
                    self.assertEqual(text[-1], f"Total of {len(files)} files, {sum(f['blocks_used'] for f in files)} blocks")
                    self.assertEqual([f["directory"] for f in files], [line.endswith("directory") for line in listed])
        objects, _ = self.objects([b"-j", b"-l", b"--check"], [b"labelled.tap", b"cut.tap"], folder, lines=4)
        self.assertTrue(all("check" in o for o in objects[:3]))

    def test_exit_status_is_that_of_the_text_report(self):
        folder = self.operands.folder
        for names in ([b"projects.bck"], [b"wrong-first-record.bck"], [b"projects.bck", b"cut-in-record.bck"],
                      [b"missing.bck", b"projects.bck"], [b"no-data.bck"]):
            with self.subTest(names=names):
                text = subprocess.run([BINARY.encode(), b"-q"] + names, cwd=folder, capture_output=True)
                _, status = self.objects([b"-j"], names, folder)
                self.assertEqual(status, text.returncode)

    def test_texts_are_lossless(self):
        folder = self.operands.folder
        [obj], _ = self.objects([b"-j", b"-v"], [b"controls.bck"], folder)
        controls = "ESC\x1b[2J BEL\x07 NUL\x00 CR\r LF\n DEL\x7f CSI\x9b"
        command = [a for a in obj["attributes"] if a.get("name") == "COMMAND"][0]
        self.assertEqual(command["value"], controls)
        self.assertEqual(obj["summary"]["command"], controls.split("\x00")[0])
        self.assertEqual(obj["summary"]["comment"], '"quoted" and \\back\\slashed')
        [obj], _ = self.objects([b"-j"], [b"latin1.bck"], folder)
        self.assertEqual(obj["summary"]["written_by"].encode("latin-1"), b"J\xd6RG \xa0\xff")
        self.assertIsNone(obj["summary"]["date"])
        self.assertEqual(obj["summary"]["backup_size"], "-1")

    def test_padded_texts_lose_their_trailing_blanks(self):
        folder = self.operands.folder
        [obj], _ = self.objects([b"-j"], [b"padded.bck"], folder)
        self.assertEqual((obj["summary"]["written_by"], obj["summary"]["system_version"], obj["summary"]["node_name"],
                          obj["summary"]["volume_set_name"]), ("SYSTEM", "V7.3-2", "ALPHA1", "USERSET"))
        self.assertEqual((obj["volume"]["label"], obj["volume"]["owner"], obj["volume"]["format"]),
                         ("USERS", "SYSTEM", "DECFILE11B"))
        # A command is not padded: kept whole.
        self.assertEqual(obj["summary"]["command"], "BACKUP/IMAGE DKA100: MKA500:PADDED.BCK  ")
        # The query README shows finds it; the text report keeps the bytes.
        done = subprocess.run(f"{BINARY} -j padded.bck projects.bck | jq -r 'select(.summary.written_by==\"SYSTEM\") | .file'",
                              shell=True, cwd=folder, capture_output=True, check=True)
        self.assertEqual(done.stdout, b"padded.bck\n")
        text = run(["-q", "padded.bck"], cwd=folder).stdout
        self.assertIn(b"Written by:        SYSTEM      \n", text)
        self.assertIn(b"Label:             USERS       \n", text)
        # With -v, each attribute item's value is its bytes.
        [obj], _ = self.objects([b"-j", b"-v"], [b"padded.bck"], folder)
        self.assertIn({"record": "backup_summary", "type": 4, "name": "USERNAME", "size": 12, "value": "SYSTEM      "},
                      obj["attributes"])

    def test_not_a_saveset_has_no_block(self):
        folder = self.operands.folder
        [obj], _ = self.objects([b"-j"], [b"wrong-first-record.bck"], folder)
        self.assertEqual(set(obj), {"file", "status", "error"})
        [obj], _ = self.objects([b"-j", b"-v"], [b"wrong-first-record.bck"], folder)
        self.assertEqual(set(obj), {"file", "status", "error", "raw_header", "records", "attributes"})

    def test_fuzzer_seeds(self):
        corpus = os.path.join(SOURCE, "tests", "fuzz", "corpus")
        # Tapes and archives give several objects each: below.
        names = sorted(n.encode() for n in os.listdir(corpus) if not n.endswith(".tap") and not n.startswith("container"))
        self.objects([b"-j", b"-v"], names, corpus)
        for name in sorted(n.encode() for n in os.listdir(corpus) if n.startswith("container")):
            done = subprocess.run([BINARY.encode(), b"-j", b"-v", name], cwd=corpus, capture_output=True)
            for line in done.stdout.decode("utf-8").splitlines():
                VALIDATOR.validate(strict_loads(line))

    def test_containers(self):
        """Archives written by Python's zipfile, tarfile and gzip modules."""
        import gzip
        import io
        import tarfile
        import zipfile
        folder = self.operands.folder
        with open(SAMPLES[0], "rb") as sample:
            data = sample.read()
        inner = io.BytesIO()
        with zipfile.ZipFile(inner, "w") as z:
            z.writestr("IN.BCK", data)
        with zipfile.ZipFile(os.path.join(folder, "kits.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("A.BCK", data)
            z.writestr("caf\xe9\x1b.BCK", data)
            z.writestr("README", b"not a saveset\n" * 40)
            z.writestr("inner.zip", inner.getvalue())
        with tarfile.open(os.path.join(folder, "kits.tar.gz"), "w:gz") as t:
            info = tarfile.TarInfo("T.BCK")
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
        with open(os.path.join(folder, "one.bck.gz"), "wb") as g:
            g.write(gzip.compress(data))
        probe = subprocess.run([BINARY, "-j", "one.bck.gz"], cwd=folder, capture_output=True)
        if "container" not in strict_loads(probe.stdout.decode("utf-8")):
            self.skipTest("built without libarchive")
        objects, status = self.objects([b"-j"], [b"kits.zip", b"kits.tar.gz", b"one.bck.gz"], folder, lines=6)
        self.assertEqual(status, 0)
        self.assertEqual([(o["container"], o.get("member"), o.get("nested_member"), o["status"]) for o in objects],
                         [("zip", "A.BCK", None, "ok"), ("zip", "caf\xe9\x1b.BCK", None, "ok"),
                          ("zip", "inner.zip", "IN.BCK", "ok"), ("zip", None, None, "not_saveset"),
                          ("gzip", "T.BCK", None, "ok"), ("gzip", None, None, "ok")])
        self.assertEqual(objects[3]["other_members"], 1)
        alone, _ = self.objects([b"-j"], [os.path.basename(SAMPLES[0]).encode()], folder)
        self.assertEqual(objects[0]["summary"], alone[0]["summary"])


# The text report's lines, the JSON member each shows, and how the JSON
# value is written in the text report.
def vms_date(iso):
    months = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
    y, mo, d, h, mi, s = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d\.\d\d)", iso).groups()
    return f"{d}-{months[int(mo) - 1]}-{y} {h}:{mi}:{s}"


def os_line(summary):
    name = summary["operating_system"]
    return f"{name} version {summary['system_version']}" if "system_version" in summary else f"{name} "


def checks(volchar):
    return f"{'' if volchar['read_check'] else 'No '}Read, {'' if volchar['write_check'] else 'No '}Write"


TEXT_LINES = [
    ("Save set:", lambda o: o["summary"]["save_set"] + (f", volume {o['summary']['volume']}" if o["summary"]["volume"] > 1 else "")),
    ("Written by:", lambda o: o["summary"]["written_by"]),
    ("UIC:", lambda o: o["summary"]["uic"]),
    ("Date:", lambda o: vms_date(o["summary"]["date"])),
    ("Command:", lambda o: o["summary"]["command"]),
    ("Operating system:", lambda o: os_line(o["summary"])),
    ("BACKUP version:", lambda o: o["summary"]["backup_version"]),
    ("CPU ID register:", lambda o: f"{o['summary']['cpu_id']:08x}"),
    ("Node name:", lambda o: o["summary"]["node_name"]),
    ("Written on:", lambda o: o["summary"]["written_on"]),
    ("Block size:", lambda o: str(o["summary"]["block_size"])),
    ("Group size:", lambda o: str(o["summary"]["group_size"])),
    ("Buffer count:", lambda o: str(o["summary"]["buffer_count"])),
    ("Volume set name:", lambda o: o["summary"]["volume_set_name"]),
    ("Number of volumes:", lambda o: str(o["summary"]["volumes"])),
    ("Image save of volume set", lambda o: "" if o["summary"]["image"] else None),
    ("Saveset Encrypted", lambda o: "" if o["summary"]["encrypted"] else None),
    ("Saveset Compressed", lambda o: "" if o["summary"]["compressed"] else None),
    ("Volume attributes' for relative volume", lambda o: str(o["volume"]["relative_volume"])),
    ("Structure level:", lambda o: str(o["volume"]["structure_level"])),
    ("Label:", lambda o: o["volume"]["label"]),
    ("Owner:", lambda o: o["volume"]["owner"]),
    ("Owner UIC:", lambda o: o["volume"]["owner_uic"]),
    ("Creation date:", lambda o: vms_date(o["volume"]["creation_date"])),
    ("Serial number:", lambda o: f"{o['volume']['serial_number']:o}"),
    ("Total blocks:", lambda o: str(o["volume"]["total_blocks"])),
    ("Access count:", lambda o: str(o["volume"]["access_count"])),
    ("Cluster size:", lambda o: str(o["volume"]["cluster_size"])),
    ("Expansion limit:", lambda o: str(o["volume"]["expansion_limit"])),
    ("Data check:", lambda o: checks(o["volume"])),
    ("Extension size:", lambda o: str(o["volume"]["extension_size"])),
    ("File protection:", lambda o: o["volume"]["file_protection"]),
    ("Maximum files:", lambda o: str(o["volume"]["maximum_files"])),
    ("Volume protection:", lambda o: o["volume"]["volume_protection"]),
    ("Windows:", lambda o: str(o["volume"]["windows"])),
    ("Minimum retention:", lambda o: vms_date(o["volume"]["minimum_retention"])),
    ("Maximum retention:", lambda o: vms_date(o["volume"]["maximum_retention"])),
]


class JsonEqualsText(unittest.TestCase):
    def test_every_sample_says_the_same_in_both(self):
        for sample in SAMPLES:
            with self.subTest(sample=os.path.basename(sample)):
                text = run(["-q", sample]).stdout.decode("latin-1")
                obj = strict_loads(run(["-j", sample]).stdout.decode("utf-8"))
                shown = 0
                for line in text.split("\n"):
                    if not line:
                        continue
                    label = next((l for l, _ in TEXT_LINES if line.startswith(l)), None)
                    self.assertIsNotNone(label, f"no JSON member for the line {line!r}")
                    value = dict(TEXT_LINES)[label](obj)
                    self.assertEqual(line[len(label):].lstrip(" "), value, line)
                    shown += 1
                # Nothing the report shows is missing from the object, and
                # a member is there only when the report has its line.
                self.assertGreater(shown, 8)
                for label, value in TEXT_LINES:
                    try:
                        present = value(obj) is not None
                    except KeyError:
                        present = False
                    self.assertEqual(present, any(l.startswith(label) for l in text.split("\n")), label)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
