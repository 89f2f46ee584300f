#!/usr/bin/env python3
"""Every example of output in README.md and the manual page is what the
program prints: each is run and compared line by line. A line "..." in an
example stands for any lines, so an excerpt must match a part of the output
in order.
    check_examples.py BCKINFO SOURCE_DIR
"""
import os
import re
import subprocess
import sys

binary, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def matches(expected, actual):
    """expected, split at its "..." lines, must appear in actual in order;
    a part with no "..." before it starts the output, one with none after
    it ends the output."""
    chunks, chunk = [], []
    for line in expected:
        if line.strip() == "...":
            chunks.append(chunk)
            chunk = []
        else:
            chunk.append(line)
    chunks.append(chunk)
    if len(chunks) == 1:
        return expected == actual
    if actual[: len(chunks[0])] != chunks[0]:
        return False
    if chunks[-1] and actual[len(actual) - len(chunks[-1]) :] != chunks[-1]:
        return False
    at = len(chunks[0])
    for chunk in chunks[1:-1]:
        for start in range(at, len(actual) - len(chunk) + 1):
            if actual[start : start + len(chunk)] == chunk:
                at = start + len(chunk)
                break
        else:
            return False
    return at <= len(actual) - len(chunks[-1])


def check(where, command, expected, cwd):
    args = command.split()
    assert args[0] == "bckinfo", command
    if "|" in command:
        # A pipeline into another program, such as jq: run by the shell.
        run = subprocess.run(binary + command[len("bckinfo"):], shell=True, cwd=cwd, capture_output=True)
    else:
        run = subprocess.run([binary] + args[1:], cwd=cwd, capture_output=True)
    actual = run.stdout.decode("latin-1").split("\n")
    if actual and actual[-1] == "":
        actual.pop()
    if not matches(expected, actual):
        failures.append(f"{where}: `{command}` prints\n" + "\n".join(actual) + "\nnot\n" + "\n".join(expected))


readme = open(f"{source}/README.md", encoding="utf-8").read()
blocks = re.findall(r"^```[a-z]*\n(.*?)^```$", readme, re.S | re.M)
checked = 0
for block in blocks:
    lines = block.rstrip("\n").split("\n")
    if lines[0].startswith("$ bckinfo "):
        check("README.md", lines[0][2:], lines[1:], source)
        checked += 1
# The -v excerpt names its file in the sentence before it.
for file, block in re.findall(r"An excerpt of `-v` \(.*?`(samples/[^`]+)`\):\n\n```\n(.*?)^```$", readme, re.S | re.M):
    check("README.md", f"bckinfo -v {file}", ["..."] + block.rstrip("\n").split("\n") + ["..."], source)
    checked += 1

man = open(f"{source}/docs/bckinfo.1", encoding="utf-8").read()
for block in re.findall(r"^\.EX\n(.*?)^\.EE", man, re.S | re.M):
    text = block.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")
    lines = text.rstrip("\n").split("\n")
    if lines[0].startswith("$ bckinfo "):
        check("docs/bckinfo.1", lines[0][2:], lines[1:], f"{source}/samples")
        checked += 1

for failure in failures:
    print(failure, file=sys.stderr)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures or checked < 4 else 0)
