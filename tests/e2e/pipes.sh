# Pipe readers for scripts under pipefail. A reader that leaves a pipe early
# (head, grep -q, grep -m) fails the whole pipe with the writer's SIGPIPE
# whenever the writer still had output to write, whatever the text was: these
# read their input to its end.
#   first_line          the first line of the input
#   first_lines <n>     its first n lines
first_line() { sed -n 1p; }
first_lines() { sed -n "1,${1}p"; }
