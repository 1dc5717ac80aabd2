# FLINT and its companions Arb (balls), Antic (number fields) and Calcium
# (exact reals and algebraic numbers). FLINT 2.x ships them as separate
# libraries with their own header folders (Debian 12: libflint-arb-dev,
# libantic-dev, libcalcium-dev); FLINT 3 contains all three, headers under
# flint/. core/flint/companions.hpp picks the matching header names.
#
# Result: the interface target quorvane_flint (include folders and libraries
# of FLINT and the companions), and QUORVANE_FLINT_VERSION ("2.9.0").

find_path(FLINT_INCLUDE_DIR flint/flint.h REQUIRED)
find_library(FLINT_LIBRARY flint REQUIRED)

file(STRINGS "${FLINT_INCLUDE_DIR}/flint/flint.h" _flint_version_lines
     REGEX "^#define __FLINT_VERSION(_MINOR|_PATCHLEVEL)?[ \t]+[0-9]+")
set(_flint_version_parts)
foreach(_part __FLINT_VERSION __FLINT_VERSION_MINOR __FLINT_VERSION_PATCHLEVEL)
  set(_value "")
  foreach(_line ${_flint_version_lines})
    if(_line MATCHES "^#define ${_part}[ \t]+([0-9]+)")
      set(_value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(_value STREQUAL "")
    message(FATAL_ERROR "FLINT: ${FLINT_INCLUDE_DIR}/flint/flint.h does not state ${_part}")
  endif()
  list(APPEND _flint_version_parts ${_value})
endforeach()
list(JOIN _flint_version_parts "." QUORVANE_FLINT_VERSION)
list(GET _flint_version_parts 0 _flint_major)

add_library(quorvane_flint INTERFACE)
target_include_directories(quorvane_flint INTERFACE ${FLINT_INCLUDE_DIR})

if(_flint_major GREATER_EQUAL 3)
  foreach(_header arb.h nf_elem.h ca.h qqbar.h)
    if(NOT EXISTS "${FLINT_INCLUDE_DIR}/flint/${_header}")
      message(FATAL_ERROR "FLINT ${QUORVANE_FLINT_VERSION}: flint/${_header} is missing")
    endif()
  endforeach()
  target_link_libraries(quorvane_flint INTERFACE ${FLINT_LIBRARY})
  message(STATUS "FLINT ${QUORVANE_FLINT_VERSION} (${FLINT_LIBRARY}), with Arb, Antic and Calcium inside")
else()
  set(_hint "FLINT ${QUORVANE_FLINT_VERSION} needs Arb, Antic and Calcium beside it (Debian 12: libflint-arb-dev, libantic-dev, libcalcium-dev)")
  find_path(ARB_INCLUDE_DIR arb.h)
  find_library(ARB_LIBRARY NAMES flint-arb arb)
  find_path(ANTIC_INCLUDE_DIR antic/nf_elem.h)
  find_library(ANTIC_LIBRARY antic)
  find_path(CALCIUM_INCLUDE_DIR calcium/ca.h)
  find_library(CALCIUM_LIBRARY calcium)
  foreach(_var ARB_INCLUDE_DIR ARB_LIBRARY ANTIC_INCLUDE_DIR ANTIC_LIBRARY CALCIUM_INCLUDE_DIR CALCIUM_LIBRARY)
    if(NOT ${_var})
      message(FATAL_ERROR "${_hint}: ${_var} not found")
    endif()
  endforeach()
  target_include_directories(quorvane_flint INTERFACE ${ARB_INCLUDE_DIR} ${ANTIC_INCLUDE_DIR} ${CALCIUM_INCLUDE_DIR})
  # Calcium stands on Antic and Arb, both on FLINT: the order static linking needs.
  target_link_libraries(quorvane_flint INTERFACE ${CALCIUM_LIBRARY} ${ANTIC_LIBRARY} ${ARB_LIBRARY} ${FLINT_LIBRARY})
  message(STATUS "FLINT ${QUORVANE_FLINT_VERSION} (${FLINT_LIBRARY}), with Arb (${ARB_LIBRARY}), "
                 "Antic (${ANTIC_LIBRARY}) and Calcium (${CALCIUM_LIBRARY}) beside it")
endif()
