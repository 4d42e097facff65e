# Tevra's pictures: SVG sources under assets/art/ (hand-written, one file a picture, named after it)
# and SVGs written by the generators in assets/art/tools/ are rendered by rsvg-convert into
# ${TEVRA_RESOURCE_DIR}/<name>@2x.png, the folder the program, its tests and scripts/run read.
# Each source's root width and height are the picture's @2x pixel size.

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TEVRA_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(TEVRA_ART_GENERATED ${CMAKE_BINARY_DIR}/art-generated)
file(MAKE_DIRECTORY ${TEVRA_RESOURCE_DIR} ${TEVRA_ART_GENERATED})

set(tevra_art_pngs)

function(tevra_render_svg svg)
  get_filename_component(name ${svg} NAME_WE)
  set(png ${TEVRA_RESOURCE_DIR}/${name}@2x.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} --format=png --output=${png} ${svg}
    DEPENDS ${svg} ${ARGN}
    COMMENT "Rendering ${name}@2x.png" VERBATIM)
  set(tevra_art_pngs ${tevra_art_pngs} ${png} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE tevra_art_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/*.svg)
foreach(svg IN LISTS tevra_art_sources)
  tevra_render_svg(${svg})
endforeach()

# Generators: each python3 script (standard library only) lists the SVGs it writes with --list and
# writes them all into the folder given with --out.
file(GLOB tevra_art_generators CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/tools/*.py)
foreach(script IN LISTS tevra_art_generators)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list
    OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "art generator ${script} cannot list its pictures")
  endif()
  string(REPLACE "\n" ";" names "${names}")
  get_filename_component(tool ${script} NAME_WE)
  set(outputs)
  foreach(name IN LISTS names)
    list(APPEND outputs ${TEVRA_ART_GENERATED}/${name}.svg)
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${script} --out ${TEVRA_ART_GENERATED}
    DEPENDS ${script}
    COMMENT "Posing ${tool}" VERBATIM)
  foreach(svg IN LISTS outputs)
    tevra_render_svg(${svg})
  endforeach()
endforeach()

add_custom_target(tevra_art ALL DEPENDS ${tevra_art_pngs})
install(DIRECTORY ${TEVRA_RESOURCE_DIR}/ DESTINATION share/tevra FILES_MATCHING PATTERN "*.png")
