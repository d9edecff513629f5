# The synthetic game image (tests/game/rom), assembled at build time: an
# MMC3 image of the accepted dump's shape. Builds without the player's ROM
# take the dump identity the program checks from it.
set(CYC_GAME_DIR ${CMAKE_BINARY_DIR}/game)
set(CYC_GAME_IMAGE ${CYC_GAME_DIR}/game.nes)
set(CYC_GAME_IDENTITY_DIR ${CYC_GAME_DIR}/identity)
set(rom ${CMAKE_SOURCE_DIR}/tests/game/rom)

set(CYC_GAME_HEADER "%O")
configure_file(${rom}/game.cfg.in ${CYC_GAME_DIR}/image.cfg @ONLY)
set(CYC_GAME_HEADER "\"\"")
configure_file(${rom}/game.cfg.in ${CYC_GAME_DIR}/body.cfg @ONLY)

cyc_cc65_object(game_obj ${rom}/game.s DEPENDS ${rom}/ram.inc ${rom}/level.inc ${rom}/art.inc)
cyc_cc65_link(${CYC_GAME_IMAGE} ${CYC_GAME_DIR}/image.cfg ${game_obj})
cyc_cc65_link(${CYC_GAME_DIR}/game_body.bin ${CYC_GAME_DIR}/body.cfg ${game_obj})
add_custom_command(OUTPUT ${CYC_GAME_IDENTITY_DIR}/oxlo_identity.h
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${CYC_GAME_IMAGE} -DBODY=${CYC_GAME_DIR}/game_body.bin
          -DOUTPUT=${CYC_GAME_IDENTITY_DIR}/oxlo_identity.h -P ${CMAKE_CURRENT_LIST_DIR}/identity.cmake
  DEPENDS ${CYC_GAME_IMAGE} ${CYC_GAME_DIR}/game_body.bin ${CMAKE_CURRENT_LIST_DIR}/identity.cmake
  VERBATIM)
add_custom_target(cyc_game_image DEPENDS ${CYC_GAME_IMAGE} ${CYC_GAME_IDENTITY_DIR}/oxlo_identity.h)
