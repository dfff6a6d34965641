#!/usr/bin/env bash
# The Ansible module as a playbook uses it: installed with the build into a
# temporary prefix, run by ansible-playbook on localhost over temporary
# files. A first run changes, a second one is ok and leaves the file alone,
# check mode changes nothing but reports the change, diff mode shows the
# hunk, a failing command fails the task with its status and message, and a
# batch of lines is one run.
# Usage: ansible_test.sh CMAKE BUILD-DIRECTORY
set -uo pipefail
cmake=$1 build_dir=$2

if ! command -v ansible-playbook >/dev/null; then
  echo "SKIP: ansible-core is not installed (scripts/install-deps.sh installs Debian's ansible-core; here it could not)"
  exit 77
fi

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
collections=$prefix/share/quendal/ansible
[[ -f $collections/ansible_collections/quendal/ini/plugins/modules/quendal.py ]] \
  || { echo "FAIL: the collection is not installed under share/quendal/ansible"; exit 1; }

cd "$work" || exit 1
mkdir files
# The installed program along PATH; Ansible keeps its own files in the work
# directory too.
run() {
  env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" LANG=C.UTF-8 \
    ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 \
    ANSIBLE_LOCAL_TEMP="$work/.ansible/tmp" ANSIBLE_REMOTE_TEMP="$work/.ansible/tmp" \
    ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_RETRY_FILES_ENABLED=0 \
    ansible-playbook -i localhost, -c local "$@"
}
# The counts of the recap line: "ok=2 changed=1 failed=0".
recap() { sed -n 's/^localhost *: *\(ok=[0-9]*\) *\(changed=[0-9]*\) .*\(failed=[0-9]*\).*/\1 \2 \3/p' <<<"$1"; }

cat >set.yml <<'YML'
- hosts: localhost
  gather_facts: false
  tasks:
    - name: set the port
      quendal.ini.quendal:
        path: files/app.ini
        command: ZE
        params: ["[core]", "port=?", "port=8080"]
        backup: true
YML
printf '[core]\r\nport=80\r\nhost=example.org\r\n' >files/app.ini
cp files/app.ini original.ini

# Check mode, with and without the diff: reported, nothing written.
out=$(run set.yml --check 2>&1)
[[ $(recap "$out") == 'ok=1 changed=1 failed=0' ]] || fail "--check does not report a change:"$'\n'"$out"
[[ $out != *'+port=8080'* ]] || fail "--check without --diff shows the diff"
out=$(run set.yml --check --diff 2>&1)
[[ $(recap "$out") == 'ok=1 changed=1 failed=0' ]] || fail "--check --diff does not report a change:"$'\n'"$out"
[[ $out == *'--- files/app.ini'*'+++ files/app.ini'*'-port=80'*'+port=8080'* ]] \
  || fail "--check --diff shows no hunk:"$'\n'"$out"
cmp -s files/app.ini original.ini || fail "check mode changed the file"
[[ $(ls files) == app.ini ]] || fail "check mode left files behind: $(ls files)"

# The real run: changed, with the hunk, the file and its backup written.
out=$(run set.yml --diff 2>&1)
[[ $(recap "$out") == 'ok=1 changed=1 failed=0' ]] || fail "the first run does not change:"$'\n'"$out"
[[ $out == *'-port=80'*'+port=8080'* ]] || fail "--diff shows no hunk:"$'\n'"$out"
printf '[core]\r\nport=8080\r\nhost=example.org\r\n' >expected.ini
cmp -s files/app.ini expected.ini || fail "the first run wrote: $(od -c files/app.ini | head -5)"
cmp -s files/app.BAK original.ini || fail "backup: true made no backup of the old file"

# The second run: ok, the file untouched.
before=$(stat -c '%i %Y.%y' files/app.ini)
sleep 1
out=$(run set.yml --diff 2>&1)
[[ $(recap "$out") == 'ok=1 changed=0 failed=0' ]] || fail "the second run is not ok:"$'\n'"$out"
[[ $(stat -c '%i %Y.%y' files/app.ini) == "$before" ]] || fail "the second run replaced the file"

# A failing command fails its task with the status and the error line.
cat >fail.yml <<'YML'
- hosts: localhost
  gather_facts: false
  tasks:
    - name: a section that is not there
      quendal.ini.quendal:
        path: files/app.ini
        command: ZA
        params: ["[nowhere]", "x=1"]
YML
out=$(run fail.yml 2>&1)
[[ $(recap "$out") == 'ok=0 changed=0 failed=1' ]] || fail "the failing task does not fail:"$'\n'"$out"
[[ $out == *'"rc": 41'* ]] || fail "the failed task has no rc 41:"$'\n'"$out"
[[ $out == *'"msg": "Fehler: Abschnitt: [nowhere] ist nicht vorhanden."'* ]] \
  || fail "the failed task's message is not the error line:"$'\n'"$out"

# Lines run as one batch: one run of the program, one diff for the file with
# both changes, the file written once.
cat >batch.yml <<'YML'
- hosts: localhost
  gather_facts: false
  tasks:
    - name: two changes in one run
      quendal.ini.quendal:
        lines:
          - files/app.ini ZE [core] port=? port=9090
          - files/app.ini ZA [core] timeout=5
          - /ECHO=batch done
      register: batch
    - name: what the run returned
      assert:
        that:
          - batch.changed
          - batch.rc == 0
          - batch.stderr_lines | select('search', 'Programm Ende') | list | length == 1
          - batch.stderr_lines | select('search', 'batch done') | list | length == 1
          - batch.stdout_lines | select('match', '^--- files/app.ini') | list | length == 1
          - "'+port=9090' in batch.stdout_lines"
          - "'+timeout=5' in batch.stdout_lines"
YML
out=$(run batch.yml 2>&1)
[[ $(recap "$out") == 'ok=2 changed=1 failed=0' ]] || fail "the batch does not run as one:"$'\n'"$out"
printf '[core]\r\nport=9090\r\nhost=example.org\r\ntimeout=5\r\n' >expected.ini
cmp -s files/app.ini expected.ini || fail "the batch wrote: $(od -c files/app.ini | head -5)"

# The documentation renders.
doc=$(env -i PATH=/usr/bin:/bin HOME="$work" ANSIBLE_COLLECTIONS_PATH="$collections" \
      ansible-doc quendal.ini.quendal 2>&1)
[[ $doc == *'OPTIONS'*'executable'*'lines'*'EXAMPLES'*'RETURN VALUES'* ]] \
  || fail "ansible-doc does not render the module:"$'\n'"$doc"

if [[ $failures -gt 0 ]]; then
  echo "$failures Ansible check(s) failed"
  exit 1
fi
echo "ansible: check, diff, first and second run, failure, batch and documentation as expected"
