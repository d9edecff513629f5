; Loops that come back to their own state, for compiled code to count as
; the interpreter does: countdowns of X down and Y up (with a read in the
; body) from starts that move every round, a loop whose body reads through
; X across a page, and one closed by BPL (no countdown: a BNE closes
; those). One round in 32 first waits for the NMI in an idle loop, and
; another then waits for the frame interrupt in an idle loop whose branch
; crosses a page. The NMI and IRQ handlers log where they interrupted
; ($0400-$06FF and $0700), so where they land shows every cycle.

.segment "HEADER"
    .byte "NES", $1A
    .byte 1             ; 16 KB PRG
    .byte 0             ; CHR RAM
    .byte $00, $00      ; board 0
    .byte 1, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
.org $C000
main:
    sei
    cld
    ldx #$FF
    txs
    lda #$80
    sta $2000           ; NMI on
    lda #0
    sta $4017           ; frame interrupt on
    cli
round:
    lda $11
    and #$1F
    bne count
    lda #0
    sta $10
idle:
    lda $10             ; idle until the NMI's flag
    beq idle
count:
    ldx $11             ; X down to 0 (0: 256 passes)
down:
    dex
    bne down
    ldy $12             ; Y up to 0 with a read and a NOP
up:
    lda $00
    nop
    iny
    bne up
    ldx #$40            ; the body reads through X
indexed:
    lda $02F0,x         ; crossing a page while X >= $10
    dex
    bne indexed
    inc $11
    dec $12
    lda $11
    and #$1F
    cmp #4
    bne :+
    jmp wait_irq
:   jmp up_to_sign

nmi:
    pha
    txa
    pha
    tya
    pha                 ; Y X A P PCL PCH
    tsx
    ldy $13
    lda $0101,x
    sta $0400,y         ; interrupted Y
    lda $0102,x
    sta $0500,y         ; interrupted X
    lda $0105,x
    sta $0600,y         ; interrupted address, low byte
    inc $13
    inc $10
    pla
    tay
    pla
    tax
    pla
    rti

irq:
    pha
    txa
    pha                 ; X A P PCL PCH
    tsx
    lda $0104,x
    ldx $15
    sta $0700,x         ; interrupted address, low byte
    inc $15
    lda $4015           ; acknowledge
    inc $16
    pla
    tax
    pla
    rti

reset:
    lda #0              ; empty logs, starts 0
    sta $11
    sta $12
    sta $13
    sta $15
    jmp main

up_to_sign:
    ldy #$10            ; Y up until its sign bit: closed by BPL
:   iny
    bpl :-
    jmp round

    .res $C0FA - *, $EA
wait_irq:
    lda #0
    sta $16
:   lda $16             ; idle until the IRQ's flag
    beq :-              ; taken across a page
    jmp round

.segment "VECTORS"
    .word nmi, reset, irq
