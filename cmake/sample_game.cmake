# The sample game that `make play` runs: scripts/sample-game turns
# resources/sample-game into the build's sample-game folder. Its binary half
# reuses the fixture writers' sources, so builds without tests need no
# test_support library.
set(_support ${PROJECT_SOURCE_DIR}/tests/support)
add_executable(sample_game_writer ${PROJECT_SOURCE_DIR}/tests/tools/sample_game_writer.cpp
  ${_support}/runner/sample_media.cpp ${_support}/shared/picture_files.cpp ${_support}/shared/byte_writer.cpp
  ${_support}/runner/image_png.cpp ${_support}/shared/wave_writer.cpp ${_support}/runner/mkpack.cpp
  ${_support}/shared/whole_file.cpp)
target_link_libraries(sample_game_writer PRIVATE platform platform_freetype vespra_graphics PNG::PNG)

file(GLOB _sample_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/sample-game/*)
set(_sample_index ${PROJECT_BINARY_DIR}/sample-game/game/Lump.cpn)
add_custom_command(OUTPUT ${_sample_index}
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/sample-game ${PROJECT_BINARY_DIR}/sample-game ${PROJECT_BINARY_DIR}
  DEPENDS sample_game_writer ${_sample_sources} ${PROJECT_SOURCE_DIR}/scripts/sample-game
  COMMENT "Generating the sample game")
add_custom_target(sample_game ALL DEPENDS ${_sample_index})
