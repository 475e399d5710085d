# Pipe readers for scripts under pipefail. A reader that leaves a pipe early
# (head, grep -q, grep -m) fails the whole pipe with the writer's SIGPIPE
# whenever the writer still had output to write, whatever the text was: these
# read their input to its end.
#   first_line          the first line of the input
#   first_lines <n>     its first n lines
# grep's "nothing matched" is a failure too: a value taken from a pipe with
# grep in it ends the script under set -e when no line matches. These take
# grep's arguments and treat no match as an empty answer; an error of grep's
# own (status 2, an unreadable file) still fails.
#   matching <grep args>         the matching lines, or none
#   count_matching <grep args>   how many lines match, 0 included
first_line() { sed -n 1p; }
first_lines() { sed -n "1,${1}p"; }
matching() { grep "$@" || [ $? -eq 1 ]; }
count_matching() { grep -c "$@" || [ $? -eq 1 ]; }
