# Sourced by the end-to-end scripts that compare the Windows program with the Linux one: the
# request they both run (TERM1, S, three record commands, P) and the sign that it has ended.
request() {
  record_line() { printf 'R%s%s0%s%s%s%-14s' "$1" "$2" "$3" "$4" "$5" "$6"; }
  printf 'TERM1\r\nS\r\n'
  printf '%s\r\n' "$(record_line 0010 0000A1B2 '11111001111100' '0*0*0*00*0*0*0' 'A*A*A*AA*A*A*A' 'NOVAK JAN')"
  printf '%s\r\n' "$(record_line 0011 0000C3D4 '11111111111111' '00000000000000' '**************' 'DVORAKOVA EVA')"
  printf '%s\r\n' "$(record_line 0012 0000E5F6 '1A1A1A1A1A1A1A' '1*1*1*1*1*1*1*' '2B2B2B2B2B2B2B' 'SVOBODA PETR')"
  printf 'P\r\n'
}

# How many status reports the log in FOLDER holds.
status_reports() {
  grep -acE ' - -?[0-9]+,-?[0-9]+'$'\r''?$' "$1/errorlog.txt" 2>/dev/null || true
}

# The TERM line reports 1,0 at once; the batch's own report is the second status line.
batch_reported() {
  [ "$(status_reports "$1")" -ge "${2:-2}" ]
}
