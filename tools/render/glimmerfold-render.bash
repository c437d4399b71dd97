# bash completion for glimmerfold-render: its options, the values of those with a fixed set,
# plug-in files after --plugin, audio files otherwise.
_glimmerfold_render() {
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    local options="--room --select --reso --depth --precision --seed --highpass --tail --block --format --type --no-dither
                   --plugin --param --list-params --demo --atlas --quiet --help --version"
    case $previous in
        --format) COMPREPLY=($(compgen -W "wav flac aiff caf ogg opus mp3 au w64 rf64 raw" -- "$current")); return ;;
        --type) COMPREPLY=($(compgen -W "pcm16 pcm24 pcm32 float double vorbis opus mp3" -- "$current")); return ;;
        --precision) COMPREPLY=($(compgen -W "32 64" -- "$current")); return ;;
        --room) COMPREPLY=($(compgen -W "$(echo {0..16})" -- "$current")); return ;;
        --plugin) COMPREPLY=($(compgen -f -X '!*.so' -- "$current") $(compgen -f -X '!*.clap' -- "$current") $(compgen -d -- "$current")); return ;;
        --atlas) COMPREPLY=($(compgen -d -- "$current")); return ;;
        --select | --reso | --depth | --seed | --highpass | --tail | --block | --param) return ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    else
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -o filenames -F _glimmerfold_render glimmerfold-render
