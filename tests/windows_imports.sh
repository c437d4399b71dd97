# Sourced by the plug-in binaries' table checks. A Windows DLL may import only DLLs that every
# Windows has: the loader resolves those from the system, anything else would have to ship
# along. A binary that carries the editor names the window system's DLLs it may import as well
# ($2...). Sets imports from the tables `objdump -p` printed ($1); fail() is the caller's.
windows_imports() {
    imports=$(printf '%s\n' "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
    shift
    [ -n "$imports" ] || fail "no import table found"
    for dll in $imports; do
        dll=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
        case " kernel32.dll msvcrt.dll advapi32.dll ntdll.dll $* " in
        *" $dll "*) ;;
        *) fail "imports $dll, which is not part of Windows" ;;
        esac
    done
}
