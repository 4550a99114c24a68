#!/usr/bin/env python3
"""clang-tidy with a cache of its answers, for run-clang-tidy's -clang-tidy-binary.

A source's answer depends only on what the compiler reads for it (the source and every header, as
the preprocessor hands them on), the compile command, the checks' configuration and clang-tidy
itself. Those are hashed; an answer kept under the same hash is given again without running
clang-tidy, so a lint with nothing changed costs a preprocessor run per source, seconds instead of
the quarter of an hour clang-tidy takes over the whole tree on two cores. Anything that is not a
source of the compile database (run-clang-tidy's -list-checks, for one) goes to clang-tidy as is.

The answers live in <build>/tidy-cache/, beside the compile database: a clean build forgets them.
"""

import hashlib
import json
import os
import shlex
import subprocess
import sys

TIDY = os.environ.get("DRAVIK_CLANG_TIDY", "clang-tidy")
CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".clang-tidy")
LAUNCHERS = {"ccache", "/usr/bin/ccache"}


def run_tidy(args):
    return subprocess.run([TIDY] + args, check=False).returncode


def database_entry(build, source):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as db:
        for entry in json.load(db):
            path = os.path.join(entry["directory"], entry["file"])
            if os.path.realpath(path) == os.path.realpath(source):
                return entry
    return None


def preprocessed(entry):
    """What the compiler reads for the source, or None when it cannot be had."""
    words = entry.get("arguments") or shlex.split(entry["command"])
    if os.path.basename(words[0]) in LAUNCHERS:
        words = words[1:]
    command, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            command.append(word)
    done = subprocess.run(command + ["-E", "-o", "-"], cwd=entry["directory"],
                          capture_output=True, check=False)
    return done.stdout if done.returncode == 0 else None


def answer_key(args, entry, text):
    digest = hashlib.sha256()
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=False).stdout
    with open(CONFIG, "rb") as config:
        for part in (version, config.read(), json.dumps(args).encode(), entry["command"].encode()
                     if "command" in entry else json.dumps(entry["arguments"]).encode(), text):
            digest.update(len(part).to_bytes(8, "little"))
            digest.update(part)
    return digest.hexdigest()


def main():
    args = sys.argv[1:]
    builds = [a[len("-p="):] for a in args if a.startswith("-p=")]
    sources = [a for a in args if not a.startswith("-")]
    if len(builds) != 1 or len(sources) != 1 or "-export-fixes" in args:
        return run_tidy(args)
    build, source = builds[0], sources[0]
    entry = database_entry(build, source)
    text = preprocessed(entry) if entry else None
    if text is None:
        return run_tidy(args)

    folder = os.path.join(build, "tidy-cache")
    kept = os.path.join(folder, answer_key(args, entry, text))
    if os.path.exists(kept):
        with open(kept, "rb") as answer:
            out = answer.read()
        sys.stdout.buffer.write(out[1:])
        return out[0]

    done = subprocess.run([TIDY] + args, capture_output=True, check=False)
    sys.stderr.buffer.write(done.stderr)
    sys.stdout.buffer.write(done.stdout)
    # Only a whole answer is kept: a crash or a kill of clang-tidy is asked again next time.
    if 0 <= done.returncode < 256:
        os.makedirs(folder, exist_ok=True)
        temporary = f"{kept}.{os.getpid()}"
        with open(temporary, "wb") as answer:
            answer.write(bytes([done.returncode]) + done.stdout)
        os.replace(temporary, kept)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())
