# Copyright (c) 2026 QUENDAL-Team
# MIT License (see LICENSE)
"""The quendal module: one run of the installed quendal program per task."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: quendal
short_description: Edit INI-style configuration files with quendal
version_added: "1.0.0"
description:
  - Runs the installed C(quendal) program once, either with one command on one
    INI file or with a batch of control-file lines in one run (C(/B)).
  - Every byte that the command does not change stays as it was, and a file
    whose content would stay the same is not written at all, so a second run
    of the same task reports C(ok) and leaves the file's inode and time alone.
  - The program always runs with C(/DIFF); the task is C(changed) exactly when
    that diff is not empty. In check mode it also runs with C(/N), which writes
    no file.
  - The program speaks German. Its messages are returned in I(stderr_lines);
    an error (exit status other than 0) fails the task with the program's
    C(Fehler:) lines as I(msg).
options:
  path:
    description:
      - The INI file, word 1 of the call, or C(@list) for a list of INI files.
      - Required with I(command). Not used with I(lines), whose every line
        names its own file.
    type: path
  command:
    description:
      - The command, such as C(ZE), C(ZA), C(AL) or C(XX).
      - Exactly one of I(command) and I(lines) is given.
    type: str
  params:
    description:
      - The command's parameters, in order. Section names keep their
        brackets (C([core])). No shell is involved, so nothing needs quoting.
    type: list
    elements: str
    default: []
  options:
    description:
      - Further quendal options for the call line, such as C(/F), C(/D) or
        C(/O). C(/N) and C(/DIFF) are added by the module itself.
    type: list
    elements: str
    default: []
  lines:
    description:
      - Control-file lines, each a call without the program name
        (C(app.ini ZE [core] port=? port=8080)), run as one batch with C(/B).
        Lines on the same file form one group and replace the file once.
    type: list
    elements: str
  backup:
    description:
      - Make the backup C(NAME.BAK) before a changing command (C(/S)).
        No backup is made for a change that does not happen.
    type: bool
    default: false
  executable:
    description:
      - The quendal program to run; by default C(quendal) found on C(PATH).
    type: path
    default: quendal
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
requirements:
  - quendal 1.0.0 or later on the managed host
notes:
  - The work files of a run go to a private temporary directory of the task.
seealso:
  - name: quendal(1)
    description: The manual page of the program, with every command and option.
    link: https://quendal.invalid/
author:
  - QUENDAL-Team (info@quendal.invalid)
"""

EXAMPLES = r"""
- name: Set the port of the core section
  quendal.ini.quendal:
    path: /etc/app/app.ini
    command: ZE
    params: ["[core]", "port=?", "port=8080"]
    options: ["/F"]
    backup: true

- name: Several changes in one run, the file replaced once
  quendal.ini.quendal:
    lines:
      - /etc/app/app.ini ZE [core] port=? port=8080 /F
      - /etc/app/app.ini ZL [legacy] ?
"""

RETURN = r"""
rc:
  description: The exit status of the program.
  returned: always
  type: int
  sample: 0
diff:
  description: The unified diff of every file the run changed or, in check
    mode, would change (the program's C(/DIFF) output), as the task's diff.
  returned: always
  type: dict
  sample: {prepared: "--- app.ini\n+++ app.ini\n@@ -1,2 +1,2 @@\n [core]\n-port=80\n+port=8080\n"}
stdout_lines:
  description: Standard output of the program, which carries the diff.
  returned: always
  type: list
  elements: str
stderr_lines:
  description: The program's messages (its screen output).
  returned: always
  type: list
  elements: str
  sample: ["Bearbeite Datei: app.ini mit 2 Zeilen und 1 Abschnitten", "*** Programm Ende ***"]
"""

import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes, to_text


def text_of(data):
    # The diff carries the files' own bytes, which need not be UTF-8.
    return to_text(data, errors="surrogate_then_replace")


def error_lines(lines):
    return [line for line in lines if "Fehler:" in line]


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path"),
            command=dict(type="str"),
            params=dict(type="list", elements="str", default=[]),
            options=dict(type="list", elements="str", default=[]),
            lines=dict(type="list", elements="str"),
            backup=dict(type="bool", default=False),
            executable=dict(type="path", default="quendal"),
        ),
        mutually_exclusive=[("command", "lines")],
        required_one_of=[("command", "lines")],
        required_by={"command": "path"},
        supports_check_mode=True,
    )
    p = module.params

    executable = p["executable"]
    if os.sep not in executable:
        executable = module.get_bin_path(executable, required=True)

    work = tempfile.mkdtemp(prefix="quendal-", dir=module.tmpdir)
    if p["lines"] is not None:
        control = os.path.join(work, "job.txt")
        with open(control, "wb") as f:
            for line in p["lines"]:
                f.write(to_bytes(line, errors="surrogate_or_strict") + b"\n")
        args = [executable, "/B" + control]
    else:
        args = [executable, p["path"], p["command"]] + p["params"]
    args += p["options"]
    if p["backup"]:
        args.append("/S")
    if module.check_mode:
        args.append("/N")
    args.append("/DIFF")

    # The work files go to the task's own directory, not to the current one.
    env = {"TEMP": work}
    rc, out, err = module.run_command(args, environ_update=env, encoding=None, check_rc=False)
    diff = text_of(out)
    stdout_lines = diff.splitlines()
    stderr_lines = text_of(err).splitlines()

    result = dict(
        changed=bool(out),
        rc=rc,
        diff=dict(prepared=diff),
        stdout_lines=stdout_lines,
        stderr_lines=stderr_lines,
    )
    if rc != 0:
        errors = error_lines(stderr_lines) or stderr_lines[-1:] or ["quendal exited with status %d" % rc]
        module.fail_json(msg="\n".join(errors), **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
