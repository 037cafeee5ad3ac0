# vantrel_version_resource(<target> <description>): on Windows, gives the executable <target> a
# version resource with the project's version, which the program's version text reads. Nothing
# elsewhere: the version is then compiled in. A resource must be a source of the executable itself
# (the linker takes nothing from a static library that no code refers to).
function(vantrel_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(VANTREL_RC_TARGET ${target})
  set(VANTREL_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
