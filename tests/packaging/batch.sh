# Helpers shared by the packaging checks (sourced).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A small batch of three categories in the ingest folder INGEST.
make_batch() {
  mkdir -p "$1"
  printf 'video bytes\n' >"$1/clip.mov"
  printf 'audio bytes\n' >"$1/take.wav"
  printf 'notes\n' >"$1/notes.txt"
}

# Checks that the batch of make_batch was filed under ROOT into the project folder of the
# cleaned tags CLIENT and PROJECT (the window's tag rule: lower case).
expect_filed() {
  local root=$1 client=$2 project=$3
  local projects=("$root/10_PROCESSED/${client}_${project}_"*)
  [[ ${#projects[@]} -eq 1 && -d ${projects[0]} ]] ||
    fail "expected one project folder ${client}_${project}_* in $root/10_PROCESSED"
  local project_dir=${projects[0]}
  local expected
  for expected in _VIDEOS/clip.mov _AUDIO/take.wav _FILES/notes.txt \
    __FILES_BACKUP/clip.mov __FILES_BACKUP/take.wav __FILES_BACKUP/notes.txt; do
    [[ -f $project_dir/$expected ]] || fail "missing $project_dir/$expected"
  done
  [[ $(cat "$project_dir/_VIDEOS/clip.mov") == "video bytes" ]] || fail "clip.mov copied wrong"
  [[ -z $(ls -A "$root/00_INGEST") ]] || fail "$root/00_INGEST is not empty after the run"
  compgen -G "$root/90_LOGS/jobs/JOB_*.log" >/dev/null || fail "no job log in $root/90_LOGS/jobs"
  # The report of clip.mov and take.wav started the media reader, found where the
  # program was installed with it.
  compgen -G "$project_dir/logs/REPORT_*.html" >/dev/null || fail "no job report in $project_dir/logs"
  ! grep -F JOB_REPORT_MEDIA_READER_FAILED "$root/90_LOGS/system/system.log" ||
    fail "the report found no media reader"
}

# Runs a command with a clean environment for the program: no KELM_* variable.
# Prints nothing; the exit status goes to $status, stderr to $err.
run_program() {
  err=$(env -u KELM_RUNTIME -u KELM_ENV -u KELM_CLIENT_TAG -u KELM_PROJECT_TAG \
    -u KELM_COMMUNITY_TAG "$@" 2>&1 >/dev/null) && status=0 || status=$?
}
