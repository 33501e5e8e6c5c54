#!/usr/bin/env bash
# The installed manual pages and bash completion: man finds each page by its name, and it
# renders without a warning and within 80 columns; bash-completion finds the completion in
# the prefix's share folder, and it completes commands, options, their values and file names.
# The page and the completion know every command and option that the installed tool's help
# texts list, and the completion offers no option the tool does not take, so neither can fall
# behind the tool.
#   check_manuals.sh PREFIX
set -euo pipefail
prefix=$(cd "$1" && pwd)
notar2=$prefix/bin/notar2
man1=$prefix/share/man/man1
completion=$prefix/share/bash-completion/completions/notar2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*"
    exit 1
}

# --- the pages
unset MAN_KEEP_FORMATTING MANOPT MANPATH
# man-db's system-call filter fails in some containers, and has nothing to do with the pages.
export MAN_DISABLE_SECCOMP=1
for page in notar2 notar2-wizard notar2-regsvr; do
    file=$man1/$page.1.gz
    [ "$(man --manpath="$prefix/share/man" -w "$page")" = "$file" ] ||
        fail "man does not find $file"
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$file" 2>"$work/man.err")
    groff_warnings=$(zcat "$file" | groff -ww -z -man 2>&1)
    if [ -s "$work/man.err" ] || [ -n "$groff_warnings" ]; then
        fail "$page.1 renders with warnings: $(cat "$work/man.err") $groff_warnings"
    fi
    width=$(LC_ALL=C.UTF-8 wc -L <<<"$rendered")
    [ "$width" -le 80 ] || fail "$page.1 has lines of $width columns at MANWIDTH=80"
done

# --- what the tool's help texts list
# The long options of a command's option table: the help lines that begin with an option.
help_options() {
    "$notar2" "$@" --help | sed -nE 's/^ {2,}(-[A-Za-z], )?(--[a-z0-9-]+).*/\2/p' | sort -u
}
# The commands that a help text lists under "Commands:".
help_commands() {
    "$notar2" "$@" --help | sed -n '/^Commands:/,/^$/p' | sed -nE 's/^  ([a-z][a-z0-9-]*).*/\1/p' |
        sort -u
}
commands=$(help_commands)
store_commands=$(help_commands store)
if [ -z "$commands" ] || [ -z "$store_commands" ]; then
    fail "no commands in the help texts"
fi
joined() { paste -sd ' ' -; }
# Each command's long options by its words: "sign", ..., "store list", ...
declare -A options_of
for command in $commands; do
    if [ "$command" = store ]; then
        for subcommand in $store_commands; do
            options_of["store $subcommand"]=$(help_options store "$subcommand" | joined)
        done
    else
        options_of[$command]=$(help_options "$command" | joined)
    fi
done

# The page's source with escapes taken out: "\-\-digest" reads "--digest".
page_text=$(zcat "$man1/notar2.1.gz" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
in_page() { grep -Eq -- "$1" <<<"$page_text"; }
for command in $commands; do
    in_page "^\.SS \"notar2 $command( |\"|$)" || fail "notar2.1 has no section for $command"
done
for command in $store_commands; do
    in_page "^\.(B|BR|BI) \"?$command( |\"|$)" || fail "notar2.1 does not describe store $command"
done

# --- the completion, loaded as bash-completion loads it when notar2 is first completed
[ -f "$completion" ] || fail "not installed: $completion"
mkdir "$work/files" "$work/files/signatures"
: >"$work/files/signed.xml"
# Reads lines typed so far (the last word is being completed; a line that ends in a blank
# completes an empty word) and prints, for each, what is offered, sorted, on one line.
complete_lines() {
    (cd "$work/files" && BASH_COMPLETION_USER_DIR=$work/none XDG_DATA_DIRS=$prefix/share \
        bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        __load_completion notar2 || { echo "bash-completion does not find it" >&2; exit 1; }
        function=$(complete -p notar2 | sed -nE "s/.* -F ([^ ]+) .*/\1/p")
        while IFS= read -r line; do
            read -ra COMP_WORDS <<<"$line"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$line
            COMP_POINT=${#line}
            COMPREPLY=()
            "$function" notar2 "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " " -
        done')
}

# What is typed, with "=" as bash splits it off an option, and what must be offered.
cases=(
    "notar2 |$(joined <<<"$commands")"
    "notar2 store |$(joined <<<"$store_commands")"
    "notar2 sign --dig|--digest"
    "notar2 sign --digest |sha1 sha256 sha384 sha512"
    "notar2 sign -d sha3|sha384"
    "notar2 sign --digest = sha5|sha512"
    "notar2 sign --digest = |sha1 sha256 sha384 sha512"
    "notar2 sign --xades |b t"
    "notar2 sign -x |b t"
    "notar2 sign --type |detached enveloped enveloping"
    "notar2 sign -t en|enveloped enveloping"
    "notar2 sign --nodes |"
    "notar2 sign -o sig|signatures signed.xml"
    "notar2 sign --password-file sig|signatures signed.xml"
    "notar2 sign -t enveloped sig|signatures signed.xml"
    "notar2 verify sig|signatures signed.xml"
    "notar2 store list --store |CA MY ROOT"
    "notar2 store make-test-ca --key-type |ec rsa"
    "notar2 store import --key sig|signatures signed.xml"
    "notar2 store add-root sig|signatures signed.xml"
    "notar2 store remove |"
    "notar2 version |"
)
# Each command's long options, offered after "--", are those its help lists.
for command in "${!options_of[@]}"; do
    cases+=("notar2 $command --|${options_of[$command]}")
done
printf '%s\n' "${cases[@]%%|*}" | complete_lines >"$work/offered"
mapfile -t offered <"$work/offered"
for i in "${!cases[@]}"; do
    wanted=$(tr ' ' '\n' <<<"${cases[i]#*|}" | sort | joined)
    [ "${offered[i]-}" = "$wanted" ] ||
        fail "completing '${cases[i]%%|*}' offers '${offered[i]-}', not '$wanted'"
done

# Every option of the help texts is in the page (the completion's are compared above).
for option in $(printf '%s\n' "${options_of[@]}"); do
    in_page "(^|[^a-z0-9-])$option([^a-z0-9-]|$)" || fail "notar2.1 does not name $option"
done
echo "manual pages render and name every command and option; the completion completes them"
