# The plug-in's texts for the files the build generates (bundle property lists, descriptions):
# every `inline constexpr std::string_view name = "text";` of plugin/identity.h becomes
# GLIMMERFOLD_<name>, so that each text is written once, there.
file(STRINGS ${PROJECT_SOURCE_DIR}/plugin/identity.h identity_lines REGEX "^inline constexpr std::string_view ")
foreach(line IN LISTS identity_lines)
  if(line MATCHES "^inline constexpr std::string_view ([A-Za-z0-9]+) = \"([^\"]*)\";")
    set(GLIMMERFOLD_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(required effectName vendorName productName auTypeCode auSubtypeCode auManufacturerCode auComponentName)
  if(NOT DEFINED GLIMMERFOLD_${required})
    message(FATAL_ERROR "plugin/identity.h: no ${required}")
  endif()
endforeach()
