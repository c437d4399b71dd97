# Checks the bundle's generated property list: the registration codes and the factory
# function, where a host's component registry looks for them. The codes are written out here
# on purpose: saved states name them, so this fails if anyone changes them.
# Usage: cmake -DPLIST=<Info.plist> -P info_plist_check.cmake
file(READ "${PLIST}" plist)
string(REGEX REPLACE "[ \t\r\n]+" " " plist "${plist}")
foreach(entry
    "<key>type</key> <string>aufx</string>"
    "<key>subtype</key> <string>glmf</string>"
    "<key>manufacturer</key> <string>Fncv</string>"
    "<key>name</key> <string>fennelcove: Glimmerfold</string>"
    "<key>version</key> <integer>65536</integer>"
    "<key>factoryFunction</key> <string>GlimmerfoldFactory</string>"
    "<key>CFBundleExecutable</key> <string>Glimmerfold</string>"
    "<key>CFBundlePackageType</key> <string>BNDL</string>")
  string(FIND "${plist}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PLIST} lacks ${entry}")
  endif()
endforeach()
string(FIND "${plist}" "@" unreplaced)
if(NOT unreplaced EQUAL -1)
  message(FATAL_ERROR "${PLIST} still holds a placeholder")
endif()
message(STATUS "${PLIST}: registration entries present")
