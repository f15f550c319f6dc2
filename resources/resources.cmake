# Our own resources (the menu as text, the splash pictures, the icon) compiled
# into the converter, so the program never needs the source tree at run time.
set(_res_dir ${PROJECT_SOURCE_DIR}/resources)
set(_res_out ${PROJECT_BINARY_DIR}/generated/qm_resources.cpp)
include(${_res_dir}/files.cmake)
list(TRANSFORM qm_resource_files PREPEND ${_res_dir}/ OUTPUT_VARIABLE _res_files)
add_custom_command(
  OUTPUT ${_res_out}
  COMMAND ${CMAKE_COMMAND} -DOUT=${_res_out} -DDIR=${_res_dir} -P ${_res_dir}/embed.cmake
  DEPENDS ${_res_files} ${_res_dir}/embed.cmake ${_res_dir}/files.cmake
  COMMENT "Embedding resources"
  VERBATIM)
target_sources(qm_app PRIVATE ${_res_out})
