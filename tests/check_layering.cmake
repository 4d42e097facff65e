# Fails when feature code (outside views) or the platform's public core includes Qt, xcb or X11, or
# when a src/ folder includes one that its row of the layer table below does not allow.
cmake_policy(VERSION 3.20)
set(bad "")
file(GLOB_RECURSE files "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
foreach(f IN LISTS files)
  if(f MATCHES "/src/platform/linux/" OR f MATCHES "/views/" OR f MATCHES "/src/app/")
    continue()
  endif()
  # The platform core may use Qt inside its own .cpp files, never in a header.
  if(f MATCHES "/src/platform/" AND f MATCHES "\\.cpp$")
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](xcb/|X11/)")
  else()
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|Qt[A-Za-z]*/|xcb/|X11/)")
  endif()
  if(lines)
    list(APPEND bad "${f}: ${lines}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Qt/X11 includes outside the platform backend and views:\n${text}")
endif()

# Which src/ folders each folder may include, lowest first. A folder may include itself and the
# folders on its line, and those must stand above it in this table, so no cycle can be written
# into it. A subsystem's views/ may include what the subsystem may include, the subsystem itself
# and the views of either; only app/ includes views from outside. A new folder goes into the table.
set(layers
  "platform:"
  "platform/linux: platform"
  "state: platform"
  "stage: platform state"
  "snow: platform state stage"
  "decorations: platform state stage snow"
  "events: platform state stage snow"
  "companions: platform state stage snow events"
  "toys: platform state stage snow events"
  "extras: platform state stage snow events"
  "shell: platform state stage snow decorations events companions toys extras"
  "app: platform platform/linux state stage snow decorations events companions toys extras shell")

set(layer_names "")
set(table_errors "")
foreach(row IN LISTS layers)
  string(REGEX MATCH "^([^:]+):(.*)$" matched "${row}")
  set(name "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[^ ]+" below "${CMAKE_MATCH_2}")
  foreach(other IN LISTS below)
    if(NOT other IN_LIST layer_names)
      list(APPEND table_errors "${name} may include ${other}, which is not above it in the table")
    endif()
  endforeach()
  list(APPEND layer_names "${name}")
  set("may_${name}" ${name} ${below})
endforeach()

# The layer a path under src/ belongs to, and whether it lies in a views/ folder.
function(layer_of path out_layer out_views)
  if(path MATCHES "^platform/linux/")
    set(layer platform/linux)
  elseif(path MATCHES "^([^/]+)/")
    set(layer "${CMAKE_MATCH_1}")
  else()
    set(layer "")
  endif()
  set(views NO)
  if(path MATCHES "^[^/]+/views/")
    set(views YES)
  endif()
  set(${out_layer} "${layer}" PARENT_SCOPE)
  set(${out_views} ${views} PARENT_SCOPE)
endfunction()

file(GLOB top_entries RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*")
set(top_folders "")
foreach(entry IN LISTS top_entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/src/${entry}")
    list(APPEND top_folders "${entry}")
    if(NOT entry IN_LIST layer_names)
      list(APPEND table_errors "src/${entry} has no row in the table")
    endif()
  endif()
endforeach()

set(crossings "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel "${SOURCE_DIR}/src" "${f}")
  layer_of("${rel}" from from_views)
  file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^/>\"]+/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" matched "${line}")
    set(target "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^/]+" top "${target}")
    if(NOT top IN_LIST top_folders)
      continue()  # a system or library header
    endif()
    layer_of("${target}" to to_views)
    if(NOT to IN_LIST may_${from})
      list(JOIN may_${from} " " allowed)
      list(APPEND crossings "src/${rel}: ${target} (${from}/ may include ${allowed})")
    elseif(to_views AND NOT from_views AND NOT from STREQUAL "app")
      list(APPEND crossings "src/${rel}: ${target} (only views and app include views)")
    endif()
  endforeach()
endforeach()
if(table_errors OR crossings)
  list(APPEND table_errors ${crossings})
  list(JOIN table_errors "\n" text)
  message(FATAL_ERROR "Includes against the layer table:\n${text}")
endif()

message(STATUS "layering ok: ${CMAKE_CURRENT_LIST_FILE}")
