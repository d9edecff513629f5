; Sprite scene for the presentation tests: an NROM board with CHR RAM.
; After two vertical blanks the program idles; every vertical blank copies
; sprite memory from $0200 and the 32 palette entries from $0300, and sets
; $2000 from $0320 (NMI always on) and $2001 from $0321, scroll 0. The host
; writes those RAM bytes and the CHR RAM.

.segment "HEADER"
    .byte "NES", $1A, 2, 0, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000
    sta $2001
    bit $2002
@vblank1:
    bit $2002
    bpl @vblank1
@vblank2:
    bit $2002
    bpl @vblank2
    lda #$80
    sta $2000
@idle:
    jmp @idle

nmi:
    pha
    txa
    pha
    lda #0
    sta $2003
    lda #$02
    sta $4014
    bit $2002
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@palette:
    lda $0300,x
    sta $2007
    inx
    cpx #32
    bne @palette
    lda #0
    sta $2006
    sta $2006
    lda $0320
    ora #$80
    sta $2000
    lda $0321
    sta $2001
    pla
    tax
    pla
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
