; Loops that control leaves and comes back to with the registers it had: a
; delay routine of constant count called from loops closed by DEC/BNE, by
; JMP and by calls, and an inner countdown that restarts from the same value
; inside an outer loop counting in RAM. Between two arrivals at the delay's
; head the code around it runs (its RAM writes among it), so no pass of it
; repeats the one before. The NMI handler counts frames.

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
round:
    lda #$40
    sta $21
by_dec:                 ; closed by DEC/BNE, a branch that repeats nothing
    inc $20
    jsr delay
    dec $21
    bne by_dec
    lda #$40
    sta $23
by_jmp:                 ; closed by JMP
    inc $22
    jsr delay
    dec $23
    beq :+
    jmp by_jmp
:   lda #$10
    sta $25
by_call:                ; the delay inside a routine called again and again
    jsr work
    jsr work
    jsr work
    jsr work
    dec $25
    bne by_call
    lda #$40
    sta $27
outer:                  ; the inner countdown restarts from 2 every pass
    inc $26
    ldx #2
inner:
    dex
    bne inner
    dec $27
    bne outer
    inc $28
    jmp round

delay:
    ldy #2
:   dey
    bne :-
    rts

work:
    inc $24
    jsr delay
    rts

nmi:
    inc $30
    rti

irq:
    rti

reset:
    lda #0
    ldx #$40
:   sta $00,x
    dex
    bpl :-
    jmp main

.segment "VECTORS"
    .word nmi, reset, irq
