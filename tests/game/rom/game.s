; Synthetic side-scrolling game for an MMC3 board (256 KB PRG, 128 KB CHR).
;
; It shows a map screen for 48 frames (or until Start), then plays a level
; of 6 screens: the level map is expanded into work RAM, 16x16 blocks are
; drawn through the block-layout table of the level's tileset, the camera
; scrolls by itself (3 pixels a frame, turning at the level's ends; Right or
; Left held moves it 5 pixels a frame that way) and new block columns are
; written just outside the view. Objects from the level's object list walk
; about and are drawn as 16x16 sprites; an MMC3 interrupt splits off a
; 48-line status bar at line 192. A makes the player jump, with a rising
; sound; a short tune loops on the APU from power-on on.

.include "ram.inc"

LEVEL_TILESET   = 3
LEVEL_SCREENS   = 6
LEVEL_BANK      = 0             ; PRG bank of the level data (at $8000)
OBJ_BANK        = 1             ; PRG bank of the object sprite tables (at $8000)

CHR_TERRAIN_A   = 0             ; 1 KB CHR pages
CHR_TERRAIN_B   = 4             ; tiles 0-127 of the second animation frame
CHR_TERRAIN_HI  = 2
CHR_SPRITES     = 16            ; sprites, font and map tiles at $1000

CTRL_LEVEL      = $A0           ; NMI, 8x16 sprites, background at $0000
CTRL_STATUS     = $B0           ; the same with the background at $1000
CTRL_MAP        = $90           ; NMI, background at $1000
MASK_LEVEL      = $1E
MASK_MAP        = $0A

JUMP_FRAMES     = 24
NOTE_FRAMES     = 8             ; frames per step of the tune
TUNE_STEPS      = 16

SPLIT_LATCH     = 191           ; interrupt at the end of line 190
SPLIT_DELAY     = 17            ; to the next line's horizontal blank

FONT_HEX        = $40           ; tiles of the hex digits 0-F
FONT_M          = $50
FONT_R          = $51
FONT_BLANK      = $52
FONT_BORDER     = $53
FONT_P          = $54
MAP_GRASS       = $60
MAP_PATH        = $61
MAP_NODE        = $62

; ===================================================================
.segment "HEADER"
    .byte "NES", $1A
    .byte 16                    ; 16 x 16 KB PRG ROM
    .byte 16                    ; 16 x 8 KB CHR ROM
    .byte $40, $00              ; board 4, no battery
    .byte 0, 0, 0, 0, 0, 0, 0, 0

; ===================================================================
.segment "CODE"

; ---- Main loop: one iteration per frame ----
main:
    jsr wait_nmi
    lda scene
    bne level_frame
    inc timer
    lda timer
    cmp #48
    bcs @start
    jsr read_pad
    lda pad
    and #$10
    bne @start
    lda #1
    sta ready
    jmp main
@start:
    jsr level_init
    jmp main

level_frame:
    jsr read_pad
    jsr move_camera
    jsr queue_column
    jsr spawn_objects
    lda #0                      ; update pass
    sta OBJ_PASS
    ldx #0
@update:
    stx OBJ_SLOT
    jsr object_routine
    ldx OBJ_SLOT
    inx
    cpx #8
    bne @update
    jsr hide_sprites
    jsr draw_player
    lda #8
    sta SPR_NEXT
    jsr sprite_setup
    lda #1                      ; draw pass
    sta OBJ_PASS
    ldx #0
@draw:
    stx OBJ_SLOT
    jsr object_routine
    ldx OBJ_SLOT
    inx
    cpx #8
    bne @draw
    jsr frame_shadows
    inc frame
    lda #1
    sta ready
    jmp main

; ---- Camera ----
move_camera:
    lda pad
    and #$01                    ; Right
    beq @not_right
    lda #1
    sta auto_dir
    lda #5
    bne @move
@not_right:
    lda pad
    and #$02                    ; Left
    beq @auto
    lda #$FF
    sta auto_dir
    lda #<-5
    bne @move
@auto:
    lda auto_dir
    bmi @auto_left
    lda #3
    bne @move
@auto_left:
    lda #<-3
@move:
    sta tmp
    ldx #0
    cmp #$80
    bcc @positive
    ldx #$FF
@positive:
    clc
    lda CAM_X_LO
    adc tmp
    sta CAM_X_LO
    txa
    adc CAM_X_HI
    sta CAM_X_HI
    bpl @not_negative
    lda #0
    sta CAM_X_LO
    sta CAM_X_HI
    lda #1
    sta auto_dir
    rts
@not_negative:
    ldx LEVEL_W                 ; the last screen starts at (W - 1) x 256
    dex
    cpx CAM_X_HI
    bcc @clamp                  ; past the last screen
    bne @done
    lda CAM_X_LO
    beq @done
@clamp:
    stx CAM_X_HI
    lda #0
    sta CAM_X_LO
    lda #$FF
    sta auto_dir
@done:
    rts

; ---- Block columns ----

; Queues the block column just right of the view (even frames) or just
; left of it (odd frames) for the next vertical blank.
queue_column:
    lda CAM_X_LO
    lsr
    lsr
    lsr
    lsr
    sta tmp
    lda CAM_X_HI
    asl
    asl
    asl
    asl
    ora tmp                     ; first block column of the view
    tax
    lda frame
    and #1
    bne @left
    txa
    clc
    adc #17
    cmp #240
    bcs @none
    jmp build_column
@left:
    txa
    beq @none
    sec
    sbc #1
    jmp build_column
@none:
    rts

; mp = map address of row 0 of block column A.
column_pointer:
    pha
    lsr
    lsr
    lsr
    lsr
    tax
    pla
    and #15
    clc
    adc screen_lo,x
    sta mp
    lda screen_hi,x
    adc #0
    sta mp+1
    rts

; Maps the level's block-layout table at $A000; lay0-3 point at its four
; quadrant tables.
map_layout:
    ldx TILESET
    lda #7
    sta bank_shadow
    sta $8000
    lda tileset_banks,x
    sta $8001
    txa
    asl
    tax
    lda tileset_pointers,x
    sta lay0
    sta lay1
    sta lay2
    sta lay3
    lda tileset_pointers+1,x
    and #$1F
    ora #$A0
    sta lay0+1
    clc
    adc #1
    sta lay1+1
    adc #1
    sta lay2+1
    adc #1
    sta lay3+1
    rts

; Builds the tiles and attributes of block column A (rows 0-11) into the
; column buffers and marks them for writing.
build_column:
    sta col
    jsr map_layout
    lda col
    jsr column_pointer
    ldx #0
    stx roff
@tile:
    ldy roff
    lda (mp),y
    tay
    lda (lay0),y
    sta COL_L,x
    lda (lay1),y
    sta COL_L+1,x
    lda (lay2),y
    sta COL_R,x
    lda (lay3),y
    sta COL_R+1,x
    inx
    inx
    lda roff
    clc
    adc #16
    sta roff
    cpx #24
    bne @tile
    ; One attribute byte per 2x2 blocks: both columns of the pair.
    lda col
    and #$FE
    jsr column_pointer
    ldx #0
    stx roff
@attr:
    ldy roff
    lda (mp),y                  ; top left
    and #$C0
    lsr
    lsr
    lsr
    lsr
    lsr
    lsr
    sta tmp
    iny
    lda (mp),y                  ; top right
    and #$C0
    lsr
    lsr
    lsr
    lsr
    ora tmp
    sta tmp
    tya
    clc
    adc #15
    tay
    lda (mp),y                  ; bottom left
    and #$C0
    lsr
    lsr
    ora tmp
    sta tmp
    iny
    lda (mp),y                  ; bottom right
    and #$C0
    ora tmp
    sta ATTR_BUF,x
    lda roff
    clc
    adc #32
    sta roff
    inx
    cpx #6
    bne @attr
    ; Place in the two nametables: 32 block columns round.
    lda col
    and #16
    lsr
    lsr
    ora #$20
    sta col_hi
    clc
    adc #3
    sta attr_hi
    lda col
    and #15
    asl
    sta col_lo
    lda col
    and #15
    lsr
    ora #$C0
    sta attr_lo
    lda #1
    sta col_pending
    rts

; ---- Objects of the level's list ----

; Spawns every listed object that is not spawned and lies from 48 pixels
; left of the camera to 304 pixels right of it.
spawn_objects:
    lda #<OBJ_LIST
    sta ptr
    lda #>OBJ_LIST
    sta ptr+1
    lda #0
    sta col                     ; entry index
@entry:
    ldy #0
    lda (ptr),y
    cmp #$FF
    beq @done
    ldx col
    lda SPAWNED,x
    bmi @next
    ldy #1
    lda (ptr),y                 ; x = column x 16
    sta sx
    lda #0
    sta sx+1
    asl sx
    rol sx+1
    asl sx
    rol sx+1
    asl sx
    rol sx+1
    asl sx
    rol sx+1
    sec                         ; x - camera + 48
    lda sx
    sbc CAM_X_LO
    sta tmp
    lda sx+1
    sbc CAM_X_HI
    sta tmp+1
    clc
    lda tmp
    adc #48
    sta tmp
    lda tmp+1
    adc #0
    beq @spawn                  ; below 256
    cmp #1
    bne @next
    lda tmp
    cmp #<352
    bcs @next
@spawn:
    jsr spawn_entry
@next:
    clc
    lda ptr
    adc #3
    sta ptr
    bcc :+
    inc ptr+1
:   inc col
    lda col
    cmp #48
    bne @entry
@done:
    rts

; Puts list entry col (at ptr, x in sx) into the first free slot of 0-4.
spawn_entry:
    ldx #0
@find:
    lda OBJ_STATE,x
    beq @found
    inx
    cpx #5
    bne @find
    rts
@found:
    lda sx
    sta OBJ_XLO,x
    lda sx+1
    sta OBJ_XHI,x
    ldy #2
    lda (ptr),y                 ; row: y = row x 16
    pha
    asl
    asl
    asl
    asl
    sta OBJ_YLO,x
    pla
    lsr
    lsr
    lsr
    lsr
    sta OBJ_YHI,x
    ldy #0
    lda (ptr),y
    sta OBJ_TYPE,x
    lda col
    sta OBJ_LIST_INDEX,x
    tay
    lda SPAWNED,y
    ora #$80
    sta SPAWNED,y
    lda #1
    sta OBJ_STATE,x
    lda #$FF
    sta OBJ_DIR,x
    lda #0
    sta OBJ_TIMER,x
    rts

; ---- Sprites ----
hide_sprites:
    lda #$F8
    ldx #0
@clear:
    sta OAM_PAGE,x
    inx
    bne @clear
    rts

; The player stands in the middle of the view. A pressed on the ground
; starts a jump with its sound; during the jump the sprites are lifted by
; jump_height of the jump's frame.
draw_player:
    lda pad_prev
    eor #$FF
    and pad                     ; buttons pressed since the last frame
    ldx pad
    stx pad_prev
    and #$80                    ; A
    beq @draw
    lda jump_t
    bne @draw
    inc jump_t
    jsr jump_sound
@draw:
    ldx #7
@copy:
    lda player_sprites,x
    sta OAM_PAGE,x
    dex
    bpl @copy
    ldx jump_t
    beq @done
    sec
    lda OAM_PAGE
    sbc jump_height,x
    sta OAM_PAGE
    sta OAM_PAGE+4
    inx
    cpx #JUMP_FRAMES
    bne :+
    ldx #0
:   stx jump_t
@done:
    rts

player_sprites:
    .byte 111, $01, $00, 120
    .byte 111, $03, $00, 128
jump_height:                    ; 30 pixels at the top
    .repeat JUMP_FRAMES, t
    .byte t * (JUMP_FRAMES - t) * 5 / 24
    .endrepeat

; ---- What the next vertical blank shows ----
frame_shadows:
    lda CAM_X_HI
    and #1
    ora #CTRL_LEVEL
    sta ctrl_shadow
    lda CAM_X_LO
    sta scroll_shadow
    lda #MASK_LEVEL
    sta mask_shadow
    lda frame
    and #16
    beq :+
    lda #CHR_TERRAIN_B - CHR_TERRAIN_A
:   clc
    adc #CHR_TERRAIN_A
    sta anim
    ldx #0
    lda CAM_X_HI
    jsr hex_pair
    lda CAM_X_LO
    jsr hex_pair
    lda frame
    jmp hex_pair

; The two hex digit tiles of A into STATUS_DIGITS at X, X += 2.
hex_pair:
    pha
    lsr
    lsr
    lsr
    lsr
    ora #FONT_HEX
    sta STATUS_DIGITS,x
    inx
    pla
    and #15
    ora #FONT_HEX
    sta STATUS_DIGITS,x
    inx
    rts

; ---- Level start (rendering off) ----
level_init:
    lda #0
    sta $2001
    sta ready
    sta CAM_X_LO
    sta CAM_X_HI
    sta CAM_Y_LO
    sta CAM_Y_HI
    sta frame
    sta PLAY_FLAG1
    lda #LEVEL_TILESET
    sta TILESET
    lda #LEVEL_SCREENS
    sta LEVEL_W
    lda #$C0
    sta PLAY_FLAG0
    lda #1
    sta LEVEL_ON
    sta auto_dir
    jsr clear_wram
    lda #6                      ; level data at $8000
    sta bank_shadow
    sta $8000
    lda #LEVEL_BANK
    sta $8001
    jsr expand_level
    jsr copy_object_list
    lda #<level_palette
    ldx #>level_palette
    jsr load_palette
    jsr draw_status_bar
    lda #CTRL_LEVEL
    sta ctrl_shadow
    lda #0
    sta timer
@column:
    lda timer
    jsr build_column
    jsr write_column
    inc timer
    lda timer
    cmp #18
    bne @column
    jsr hide_sprites
    jsr frame_shadows
    lda #1
    sta scene
    sta ready
    rts

clear_wram:
    lda #<MAP
    sta ptr
    lda #>MAP
    sta ptr+1
    lda #0
    tay
    ldx #32
@clear:
    sta (ptr),y
    iny
    bne @clear
    inc ptr+1
    dex
    bne @clear
    rts

; Writes the 27 blocks of each of the 240 block columns of the map.
expand_level:
    lda #0
    sta col
@column:
    ldx col
    lda column_kind,x
    sta kind
    and #3
    cmp #3                      ; water: surface at row 10
    bne :+
    lda #2
:   clc
    adc #8
    sta top
    ldy #0
@row:
    jsr block_at
    sta BLOCK_TMP,y
    iny
    cpy #27
    bne @row
    lda col
    jsr column_pointer
    ldx #0
    ldy #0
@copy:
    lda BLOCK_TMP,x
    sta (mp),y
    tya
    clc
    adc #16
    tay
    bne :+
    inc mp+1                    ; rows 16-26 lie 256 bytes further
:   inx
    cpx #27
    bne @copy
    inc col
    lda col
    cmp #240
    bne @column
    rts

; Block byte of row Y of the column described by kind and top: the design
; number is mapped through the tileset (design XOR tileset), bits 6-7 give
; the sub-palette.
.define BLOCK(design, pal) (((design) ^ LEVEL_TILESET) | ((pal) << 6))
block_at:
    cpy top
    bcc @above
    beq @surface
    lda kind
    and #3
    cmp #3
    beq :+
    lda #BLOCK(34, 1)            ; earth
    rts
:   lda #BLOCK(4, 3)             ; water
    rts
@surface:
    lda kind
    and #3
    cmp #3
    beq :+
    lda #BLOCK(33, 1)            ; grass
    rts
:   lda #BLOCK(3, 3)             ; water surface
    rts
@above:
    cpy #2
    bne @not_cloud
    lda kind
    and #4
    beq :+
    lda #BLOCK(1, 0)             ; cloud, left half
    rts
:   lda kind
    and #8
    beq @sky
    lda #BLOCK(2, 0)             ; cloud, right half
    rts
@not_cloud:
    cpy #3
    bne @not_number
    lda kind
    bpl @sky
    lda col                     ; the screen's number
    lsr
    lsr
    lsr
    lsr
    clc
    adc #16
    eor #LEVEL_TILESET
    ora #3 << 6
    rts
@not_number:
    cpy #5
    bne @not_brick
    lda kind
    and #$10
    beq @sky
    lda #BLOCK(6, 2)             ; brick
    rts
@not_brick:
    tya
    clc
    adc #1
    cmp top
    bne @not_on_ground
    lda kind
    and #$20
    beq :+
    lda #BLOCK(5, 1)             ; bush
    rts
:   lda kind
    and #$40
    beq @sky
    lda #BLOCK(36, 2)            ; pillar
    rts
@not_on_ground:
    clc
    adc #1
    cmp top
    bne @sky
    lda kind
    and #$40
    beq @sky
    lda #BLOCK(35, 2)            ; pillar top
    rts
@sky:
    lda #BLOCK(0, 0)
    rts

copy_object_list:
    ldx #0
@copy:
    lda object_list,x
    sta OBJ_LIST,x
    inx
    cpx #object_list_end - object_list
    bne @copy
    rts

; Nametable rows 24-29 of $2000 and their attributes.
draw_status_bar:
    bit $2002
    lda #$23
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@tiles:
    lda status_rows,x
    sta $2007
    inx
    cpx #192
    bne @tiles
    lda #$23
    sta $2006
    lda #$F0
    sta $2006
    lda #$FF                    ; sub-palette 3
    ldx #16
@attr:
    sta $2007
    dex
    bne @attr
    rts

; ---- Map screen (rendering off) ----
map_scene_init:
    lda #<map_palette
    ldx #>map_palette
    jsr load_palette
    lda #6
    sta bank_shadow
    sta $8000
    lda #LEVEL_BANK
    sta $8001
    lda #<map_screen
    sta ptr
    lda #>map_screen
    sta ptr+1
    bit $2002
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    ldy #0
    ldx #4
@copy:
    lda (ptr),y
    sta $2007
    iny
    bne @copy
    inc ptr+1
    dex
    bne @copy
    lda #CTRL_MAP
    sta ctrl_shadow
    lda #MASK_MAP
    sta mask_shadow
    lda #0
    sta scroll_shadow
    sta scene
    sta timer
    lda #1
    sta ready
    lda ctrl_shadow
    sta $2000
    rts

; A/X = address of 32 palette bytes.
load_palette:
    sta ptr
    stx ptr+1
    bit $2002
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldy #0
@copy:
    lda (ptr),y
    sta $2007
    iny
    cpy #32
    bne @copy
    rts

level_palette:
    .byte $21, $30, $31, $10,  $21, $29, $18, $08,  $21, $27, $16, $0F,  $21, $11, $2C, $30
    .byte $21, $16, $27, $30,  $21, $1A, $2A, $0F,  $21, $14, $24, $30,  $21, $0F, $00, $30
map_palette:
    .byte $0F, $1A, $27, $30,  $0F, $1A, $27, $30,  $0F, $1A, $27, $30,  $0F, $1A, $27, $30
    .byte $0F, $16, $27, $30,  $0F, $1A, $2A, $0F,  $0F, $14, $24, $30,  $0F, $0F, $00, $30

; Map address of each screen of the level map (432 bytes each).
screen_lo:
    .repeat 15, s
    .byte <(MAP + s * 432)
    .endrepeat
screen_hi:
    .repeat 15, s
    .byte >(MAP + s * 432)
    .endrepeat

status_rows:
    .res 32, FONT_BORDER
    .res 8, FONT_BLANK
    .byte FONT_HEX + $C, FONT_HEX + $A, FONT_M, FONT_BLANK     ; "CAM"
    .res 4, FONT_HEX
    .res 16, FONT_BLANK
    .res 8, FONT_BLANK
    .byte FONT_HEX + $F, FONT_R, FONT_M, FONT_BLANK            ; "FRM"
    .res 2, FONT_HEX
    .res 18, FONT_BLANK
    .res 32, FONT_BLANK
    .res 32, FONT_BORDER
    .res 32, FONT_BLANK

; ===================================================================
; The object routine: X = slot. In the update pass it turns a just
; spawned object active, walks it and removes it once it is beyond an edge
; of the view; in the draw pass it draws an active object.
.segment "OBJECT"
object_routine:
    lda OBJ_STATE,x
    beq @done
    ldy OBJ_PASS
    bne @draw
    cmp #1
    bne @walk
    lda #2
    sta OBJ_STATE,x
@walk:
    jsr object_walk
    ldy #0
    jsr edge_check
    bcs @remove
    ldy #1
    jsr edge_check
    bcs @remove
@done:
    rts
@remove:
    ldy OBJ_LIST_INDEX,x        ; may spawn again from the list
    lda SPAWNED,y
    and #$7F
    sta SPAWNED,y
    lda #0
    sta OBJ_STATE,x
    rts
@draw:
    cmp #2
    bcc @done
    jmp object_draw

; Walks one pixel every other frame, turning every 64 frames.
object_walk:
    inc OBJ_TIMER,x
    lda OBJ_TIMER,x
    and #63
    bne :+
    lda OBJ_DIR,x
    eor #$FE
    sta OBJ_DIR,x
:   lda OBJ_TIMER,x
    and #1
    bne @done
    lda OBJ_DIR,x
    bmi @left
    inc OBJ_XLO,x
    bne @done
    inc OBJ_XHI,x
    rts
@left:
    lda OBJ_XLO,x
    bne :+
    dec OBJ_XHI,x
:   dec OBJ_XLO,x
@done:
    rts

; Two 8x16 sprites at the object's place relative to the camera, from
; SPR_NEXT on; halves outside the screen are left out. The sprite tables
; are in the bank sprite_setup maps.
object_draw:
    sec
    lda OBJ_XLO,x
    sbc CAM_X_LO
    sta sx
    lda OBJ_XHI,x
    sbc CAM_X_HI
    sta sx+1
    lda OBJ_YLO,x
    sec
    sbc #1
    sta tmp
    lda OBJ_TYPE,x
    and #3
    asl
    asl
    tay
    lda OBJ_DIR,x
    bmi @facing_left
    lda metasprites,y
    sta tmp+1
    lda metasprites+1,y
    sta tmp+2
    lda metasprites+2,y
    sta tmp+3
    jmp @place
@facing_left:
    lda metasprites+1,y
    sta tmp+1
    lda metasprites,y
    sta tmp+2
    lda metasprites+2,y
    ora #$40
    sta tmp+3
@place:
    ldy SPR_NEXT
    lda sx+1
    bne :+
    lda tmp+1
    jsr put_sprite
:   clc
    lda sx
    adc #8
    sta sx
    lda sx+1
    adc #0
    bne :+
    lda tmp+2
    jsr put_sprite
:   sty SPR_NEXT
    rts

; Sprite of tile A at Y in the page: line tmp, attributes tmp+3, column sx.
put_sprite:
    sta OAM_PAGE+1,y
    lda tmp
    sta OAM_PAGE,y
    lda tmp+3
    sta OAM_PAGE+2,y
    lda sx
    sta OAM_PAGE+3,y
    iny
    iny
    iny
    iny
    rts

; ===================================================================
; Y = 0: C set when object X is at or beyond 320 pixels right of the
; camera; Y = 1: C set when it is more than 64 pixels left of it.
.segment "EDGE"
edge_check:
camera_low_read:
    lda CAM_X_LO
    clc
    adc edge_margin_lo,y
    sta edge
    lda edge_margin_hi,y
camera_high_read:
    adc CAM_X_HI
    sta edge+1
    cpy #0
    bne @left
    lda OBJ_XLO,x
    cmp edge
    lda OBJ_XHI,x
    sbc edge+1
    rts
@left:
    lda edge+1
    bmi @inside                 ; the edge lies left of the level
    lda OBJ_XLO,x
    cmp edge
    lda OBJ_XHI,x
    sbc edge+1
    bcc @beyond
@inside:
    clc
    rts
@beyond:
    sec
    rts
edge_margin_lo:
    .byte <320, <-64
edge_margin_hi:
    .byte >320, >-64

.assert object_routine = $CA46, error, "object routine moved"
.assert camera_low_read = $D40F, error, "camera read moved"
.assert camera_high_read = $D41A, error, "camera read moved"

; ===================================================================
; Block-layout tables: bank and pointer of each of the 15 tilesets, and
; the identification value.
.segment "POINTERS"
tileset_pointers:
    .repeat 15, i
    .word $A000 + i * $200
    .endrepeat
.segment "BANKS"
tileset_banks:
    .repeat 15, i
    .byte 2 + i
    .endrepeat
.segment "IDENT"
    .byte $5A, $C3, $1E, $77, $90, $0B, $E4, $29

; Table t maps block byte b, quadrant q (upper-left, lower-left,
; upper-right, lower-right) to tile 4 x ((b AND 63) XOR t) + q.
.repeat 15, t
.segment .sprintf("LAYOUT%02d", t)
    .repeat 4, q
    .repeat 256, b
    .byte (4 * ((b & 63) ^ t) + q) & $FF
    .endrepeat
    .endrepeat
.endrepeat

; ===================================================================
.segment "CODE2"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    sta $4010
    sta $E000                   ; no MMC3 interrupt
    lda #$40
    sta $4017                   ; no frame interrupt
    lda #$07
    sta $4015                   ; both pulses and the triangle on
    lda #0
    sta $8000                   ; $C000 holds the second-last bank
    sta $A000                   ; vertical mirroring
    lda #$80
    sta $A001                   ; work RAM on
    bit $2002
@vblank1:
    bit $2002
    bpl @vblank1
    lda #0
    tax
@clear:
    sta $00,x
    sta $0100,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    jsr hide_sprites
@vblank2:
    bit $2002
    bpl @vblank2
    ldx #2                      ; sprite pages at $1000
@sprite_chr:
    stx $8000
    txa
    clc
    adc #CHR_SPRITES - 2
    sta $8001
    inx
    cpx #6
    bne @sprite_chr
    lda #0
    sta bank_shadow
    sta $8000
    jsr map_scene_init
    cli                         ; the status bar split interrupt
    jmp main

wait_nmi:
    lda nmi_count
@wait:
    cmp nmi_count
    beq @wait
    rts

read_pad:
    lda #1
    sta $4016
    lda #0
    sta $4016
    ldx #8
@bit:
    lda $4016
    lsr
    rol pad
    dex
    bne @bit
    rts

nmi:
    pha
    txa
    pha
    tya
    pha
    lda ready
    beq @done
    lda #0
    sta $2003
    lda #>OAM_PAGE
    sta $4014
    jsr write_column
    lda scene
    beq :+
    jsr write_status
:   lda #0                      ; terrain CHR of this frame
    sta $8000
    lda anim
    sta $8001
    lda #1
    sta $8000
    lda #CHR_TERRAIN_HI
    sta $8001
    lda bank_shadow
    sta $8000
    bit $2002
    lda ctrl_shadow
    sta $2000
    lda scroll_shadow
    sta $2005
    lda #0
    sta $2005
    lda mask_shadow
    sta $2001
    lda scene
    beq :+
    lda #SPLIT_LATCH
    sta $C000
    sta $C001
    sta $E001
:   lda #0
    sta ready
@done:
    jsr music_frame
    inc nmi_count
    pla
    tay
    pla
    tax
    pla
    rti

; Status bar split at the end of line 191: background from $1000,
; nametable $2000 from line 192 at column 0.
irq:
    pha
    txa
    pha
    sta $E000                   ; acknowledge; rearmed next frame
    bit $2002
    lda #0                      ; nametable $2000
    sta $2006
    lda #192
    sta $2005
    ldx #SPLIT_DELAY
@delay:
    dex
    bne @delay
    lda #0
    ldx #CTRL_STATUS
    sta $2005                   ; column 0
    stx $2000
    sta $2006                   ; row 24
    pla
    tax
    pla
    rti

; Writes the queued block column into the nametable.
write_column:
    lda col_pending
    beq @done
    lda ctrl_shadow
    ora #4                      ; step 32: down the column
    sta $2000
    bit $2002
    lda col_hi
    sta $2006
    lda col_lo
    sta $2006
    ldx #0
@left:
    lda COL_L,x
    sta $2007
    inx
    cpx #24
    bne @left
    lda col_hi
    sta $2006
    ldx col_lo
    inx
    stx $2006
    ldx #0
@right:
    lda COL_R,x
    sta $2007
    inx
    cpx #24
    bne @right
    lda ctrl_shadow
    sta $2000
    lda attr_lo
    sta tmp
    ldx #0
@attr:
    lda attr_hi
    sta $2006
    lda tmp
    sta $2006
    lda ATTR_BUF,x
    sta $2007
    lda tmp
    clc
    adc #8
    sta tmp
    inx
    cpx #6
    bne @attr
    lda #0
    sta col_pending
@done:
    rts

write_status:
    bit $2002
    lda #$23                    ; row 25, column 12
    sta $2006
    lda #$2C
    sta $2006
    ldx #0
@camera:
    lda STATUS_DIGITS,x
    sta $2007
    inx
    cpx #4
    bne @camera
    lda #$23                    ; row 26, column 12
    sta $2006
    lda #$4C
    sta $2006
    lda STATUS_DIGITS+4
    sta $2007
    lda STATUS_DIGITS+5
    sta $2007
    rts

; ---- Sound ----

; One step of the tune every NOTE_FRAMES frames: the melody on the first
; pulse, the bass on the triangle (an octave below the pulse at the same
; period). Runs in every vertical blank, so the tune goes on while the game
; builds a level with the picture off.
music_frame:
    dec music_wait
    bpl @done
    lda #NOTE_FRAMES - 1
    sta music_wait
    lda music_step
    asl
    tax
    lda #$B6                    ; duty 50 %, held, constant volume 6
    sta $4000
    lda tune_melody,x
    sta $4002
    lda tune_melody+1,x
    sta $4003
    lda #$FF                    ; held, linear counter full
    sta $4008
    lda tune_bass,x
    sta $400A
    lda tune_bass+1,x
    sta $400B
    ldx music_step
    inx
    cpx #TUNE_STEPS
    bne :+
    ldx #0
:   stx music_step
@done:
    rts

; The jump on the second pulse: a tone swept upwards for 40 half frames.
jump_sound:
    lda #$98                    ; duty 50 %, counted, constant volume 8
    sta $4004
    lda #$AB                    ; sweep on: every 3rd half frame, upwards, shift 3
    sta $4005
    lda #<JUMP_PERIOD
    sta $4006
    lda #>JUMP_PERIOD | 4 << 3  ; length 40
    sta $4007
    rts

; Pulse timer periods (NTSC) of the notes used.
P_C4 = 427
P_D4 = 380
P_E4 = 338
P_F4 = 319
P_G4 = 284
P_A4 = 253
P_B4 = 225
P_C5 = 213
P_D5 = 189
JUMP_PERIOD = 300
tune_melody:
    .word P_C4, P_E4, P_G4, P_C5,  P_B4, P_G4, P_E4, P_G4
    .word P_A4, P_F4, P_D4, P_F4,  P_G4, P_B4, P_D5, P_B4
tune_bass:
    .word P_C4, P_C4, P_C4, P_C4,  P_E4, P_E4, P_E4, P_E4
    .word P_D4, P_D4, P_D4, P_D4,  P_G4, P_G4, P_G4, P_G4

; Maps the object sprite tables at $8000 for the draw pass.
.segment "SETUP"
sprite_setup:
    lda #6
    sta bank_shadow
    sta $8000
    lda #OBJ_BANK
    sta $8001
    rts

.assert sprite_setup = $FFD1, error, "sprite setup moved"

.segment "VECTORS"
    .word nmi, reset, irq

; ===================================================================
.segment "OBJGFX"
; Per object type AND 3: left tile, right tile, attributes (facing right).
metasprites:
    .byte $05, $07, $01, 0
    .byte $05, $07, $01, 0
    .byte $09, $0B, $02, 0
    .byte $0D, $0F, $23, 0      ; behind the background

.segment "LEVEL"
.include "level.inc"

.segment "CHR"
.include "art.inc"
