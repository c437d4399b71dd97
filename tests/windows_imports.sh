# Sourced by the plug-in binaries' table checks. A Windows DLL may import only DLLs that every
# Windows has: the loader resolves those from the system, anything else would have to ship
# along. Sets imports from the tables `objdump -p` printed ($1); fail() is the caller's.
windows_imports() {
    imports=$(printf '%s\n' "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$imports" ] || fail "no import table found"
    for dll in $imports; do
        case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
        *) fail "imports $dll, which is not part of Windows" ;;
        esac
    done
}
