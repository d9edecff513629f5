# The synthetic game image (tests/game/rom), assembled at build time: an
# MMC3 image of the accepted dump's shape. The dump identity the program
# checks comes from the player's ROM (OXLO_ROM) when one is given, else from
# this image.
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
if(OXLO_ROM)
  set(identity_image ${OXLO_ROM})
  set(identity_body ${CYC_GAME_DIR}/rom_body.bin)
  add_custom_command(OUTPUT ${identity_body}
    COMMAND sh -c "tail -c +17 \"$1\" > \"$2\"" sh ${OXLO_ROM} ${identity_body}
    DEPENDS ${OXLO_ROM}
    VERBATIM)
else()
  set(identity_image ${CYC_GAME_IMAGE})
  set(identity_body ${CYC_GAME_DIR}/game_body.bin)
endif()
add_custom_command(OUTPUT ${CYC_GAME_IDENTITY_DIR}/oxlo_identity.h
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${identity_image} -DBODY=${identity_body}
          -DOUTPUT=${CYC_GAME_IDENTITY_DIR}/oxlo_identity.h -P ${CMAKE_CURRENT_LIST_DIR}/identity.cmake
  DEPENDS ${identity_image} ${identity_body} ${CMAKE_CURRENT_LIST_DIR}/identity.cmake
  VERBATIM)
add_custom_target(cyc_game_image DEPENDS ${CYC_GAME_IMAGE} ${CYC_GAME_IDENTITY_DIR}/oxlo_identity.h)
