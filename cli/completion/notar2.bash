# bash completion for notar2: its commands, the store's commands, their options, the values
# of the options that take a fixed set of names, and file names where a file is expected.
# Installed as share/bash-completion/completions/notar2; it can also be sourced on its own.

# Sets the caller's `option` (the option whose value the word being completed is, or empty)
# and `value` (the text to complete).  An option written with "=" arrives as the words
# "--name", "=" and "value" when "=" breaks words (bash's default), as one word otherwise;
# then the option stays in front of each answer (`prefix`).
_notar2_option_value() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    if ((COMP_CWORD > 0)); then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    option=
    value=$cur
    prefix=
    if [[ $cur == = && $prev == --* ]]; then
        option=$prev
        value=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
        prefix="$option="
    elif [[ $cur != -* ]]; then
        option=$prev
    fi
}

# Offers the words of $1 that start with the text to complete.
_notar2_words() {
    local word
    while IFS= read -r word; do
        COMPREPLY+=("$prefix$word")
    done < <(compgen -W "$1" -- "$value")
}

# Offers the names of files and folders that start with the text to complete.
_notar2_files() {
    local file
    compopt -o filenames 2>/dev/null
    while IFS= read -r file; do
        COMPREPLY+=("$prefix$file")
    done < <(compgen -f -- "$value")
}

_notar2() {
    COMPREPLY=()
    local option value prefix
    _notar2_option_value
    if ((COMP_CWORD == 1)); then
        if [[ $value == -* ]]; then
            _notar2_words "--help --version"
        else
            _notar2_words "sign verify store version"
        fi
        return
    fi

    # Each command's options; the value of an option is completed at once.  `operand` says
    # what else the command takes: files, or nothing to offer.
    local options operand=none
    case ${COMP_WORDS[1]} in
        sign)
            case $option in
                --type | -t) _notar2_words "detached enveloped enveloping"; return ;;
                --digest | -d) _notar2_words "sha1 sha256 sha384 sha512"; return ;;
                --xades | -x) _notar2_words "b t"; return ;;
                --signature-scheme) _notar2_words "pkcs1 pss"; return ;;
                --output | -o | --password-file) _notar2_files; return ;;
                --password-env) _notar2_words "$(compgen -e)"; return ;;
                --nodes | -n | --ids | --tsa) return ;;
            esac
            options="--output -o --type -t --nodes -n --ids --digest -d --signature-scheme
                --xades -x --tsa --check-crl --status-window --quiet -q --password-prompt --password-file
                --password-env --help -h"
            operand=files
            ;;
        verify)
            case $option in
                --password-file | --policy | --report-output) _notar2_files; return ;;
                --password-env) _notar2_words "$(compgen -e)"; return ;;
                --report) _notar2_words "xml json"; return ;;
                --at) return ;;
            esac
            options="--check-crl --report --report-output --policy --at --status-window --quiet -q
                --password-prompt --password-file --password-env --help -h"
            operand=files
            ;;
        store)
            if ((COMP_CWORD == 2)); then
                if [[ $value == -* ]]; then
                    _notar2_words "--help -h"
                else
                    _notar2_words "list import import-p12 add-root add-ca add-crl remove tokens
                        make-test-ca"
                fi
                return
            fi
            options="--help -h"
            case ${COMP_WORDS[2]} in
                list)
                    if [[ $option == --store ]]; then
                        _notar2_words "MY CA ROOT"
                        return
                    fi
                    options="--store $options"
                    ;;
                import)
                    if [[ $option == --key ]]; then
                        _notar2_files
                        return
                    fi
                    options="--key $options"
                    operand=files
                    ;;
                import-p12)
                    if [[ $option == --passphrase-file ]]; then
                        _notar2_files
                        return
                    fi
                    options="--passphrase-file $options"
                    operand=files
                    ;;
                add-root | add-ca | add-crl) operand=files ;;
                remove | tokens) ;;
                make-test-ca)
                    case $option in
                        --key-type) _notar2_words "rsa ec"; return ;;
                        --name) return ;;
                    esac
                    options="--name --key-type $options"
                    ;;
                *) return ;;
            esac
            ;;
        *)
            # version, and what the tool does not know, take nothing.
            return
            ;;
    esac

    if [[ $value == -* ]]; then
        _notar2_words "$options"
    elif [[ $operand == files ]]; then
        _notar2_files
    fi
}

complete -F _notar2 notar2
