# The host conformance suite's list of hosts, conformance_hosts.txt, read for the suite's
# instances and for CTest's tests, so that each host is named once.

set(LANDSCAPE_CONFORMANCE_HOSTS_FILE ${CMAKE_CURRENT_LIST_DIR}/conformance_hosts.txt)

# Sets `out` to the names of the hosts whose checks run `where` (native, display or node).
function(landscape_conformance_hosts where out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${LANDSCAPE_CONFORMANCE_HOSTS_FILE})
  file(STRINGS ${LANDSCAPE_CONFORMANCE_HOSTS_FILE} lines REGEX "^[a-z]")
  set(names)
  foreach(line ${lines})
    if(NOT line MATCHES "^([a-z_]+) +(native|display|node)$")
      message(FATAL_ERROR "conformance_hosts.txt: not a host and where it runs: '${line}'")
    endif()
    if(CMAKE_MATCH_2 STREQUAL where)
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Writes `header`, which defines LANDSCAPE_CONFORMANCE_HOSTS as the quoted `names` that the
# suite instantiates (tests/hosts/host_conformance.cpp).
function(landscape_write_conformance_hosts header)
  set(quoted)
  foreach(name ${ARGN})
    list(APPEND quoted "\"${name}\"")
  endforeach()
  list(JOIN quoted ", " joined)
  file(CONFIGURE OUTPUT ${header}
       CONTENT "// Made by CMake from tests/hosts/conformance_hosts.txt.\n#define LANDSCAPE_CONFORMANCE_HOSTS ${joined}\n")
endfunction()
