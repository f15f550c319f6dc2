# Our own resources (the menu as text, the splash pictures, the icon) compiled
# into the converter, so the program never needs the source tree at run time.
set(_res_dir ${PROJECT_SOURCE_DIR}/resources)
set(_res_out ${PROJECT_BINARY_DIR}/generated/qm_resources.cpp)
file(GLOB _res_files CONFIGURE_DEPENDS ${_res_dir}/*.txt ${_res_dir}/*.png)
add_custom_command(
  OUTPUT ${_res_out}
  COMMAND ${CMAKE_COMMAND} -DOUT=${_res_out} -DDIR=${_res_dir} -P ${_res_dir}/embed.cmake
  DEPENDS ${_res_files} ${_res_dir}/embed.cmake
  COMMENT "Embedding resources"
  VERBATIM)
target_sources(qm_app PRIVATE ${_res_out})
