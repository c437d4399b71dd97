# Sourced by the plug-in binaries' table checks. A Linux plug-in may need only libraries every
# desktop has: the C and C++ runtime, and Xlib for the editor's window. Reads the NEEDED
# entries `objdump -p` prints for the binary ($2, with that objdump, $1); fail() is the caller's.
linux_libraries() {
    for library in $("$1" -p "$2" | awk '$1 == "NEEDED" { print $2 }'); do
        case $library in
        libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux*.so.* | libX11.so.*) ;;
        *) fail "needs $library: only the C and C++ runtime and libX11 are on every desktop" ;;
        esac
    done
}
