; A stand-in disk-system BIOS for tests: the reset code copies the test
; program into disk RAM at $6000 and runs it there; the interrupt vectors
; point into that program too. The test pokes the mode and its parameters
; at $D000 before the first frame and reads results back from RAM.
;   mode 1: read the side, every transferred byte into the ring at $0300
;   mode 2: read blocks of the lengths listed at $D002, the $4030 value seen
;           with each block's last CRC byte stored from $D800
;   mode 3: write mode, let $D002/$D003 bytes pass, then write the $D001
;           bytes at $D010 as a block followed by its CRC
;   mode 4: run the timer with reload $D002/$D003 and $4022 = $D001
;   mode 5: read with the transfer IRQ, the handler filling the ring

PARAM   = $D000
RESULT  = $D800
RING    = $0300

.import __RAMCODE_LOAD__, __RAMCODE_RUN__

.zeropage
widx:   .res 1
count:  .res 1
len:    .res 2
src:    .res 2
blk:    .res 1

.segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$40                ; no frame IRQ from the audio unit
        sta $4017
        ldy #0
copy:   lda __RAMCODE_LOAD__,y
        sta __RAMCODE_RUN__,y
        lda __RAMCODE_LOAD__+$100,y
        sta __RAMCODE_RUN__+$100,y
        iny
        bne copy
        jmp main

.segment "RAMCODE"
main:
        lda #0
        sta widx
        sta count
        lda PARAM
        cmp #1
        beq read_side
        cmp #2
        beq read_blocks_far
        cmp #3
        beq write_block_far
        cmp #4
        beq timer
        cmp #5
        beq transfer_irq
halt:   jmp halt

read_blocks_far:  jmp read_blocks
write_block_far:  jmp write_block

wait_transfer:
        lda $4030
        and #$02
        beq wait_transfer
        rts

read_side:
        lda #$45                ; motor, read, data phase
        sta $4025
@next:  jsr wait_transfer
        lda $4031
        ldy widx
        sta RING,y
        inc widx
        jmp @next

timer:
        lda PARAM+2
        sta $4020
        lda PARAM+3
        sta $4021
        lda PARAM+1
        sta $4022
        cli
        jmp halt

transfer_irq:
        lda #$C5                ; IRQ per byte, data phase, read, motor
        sta $4025
        cli
        jmp halt

; Counts len down by one; Z set when it reaches 0.
dec_len:
        lda len
        bne :+
        dec len+1
:       dec len
        lda len
        ora len+1
        rts

; Waits about five byte times.
long_wait:
        ldx #90
@w:     dex
        nop
        nop
        bne @w
        rts

read_blocks:
        lda #0
        sta blk
@block: lda blk
        cmp PARAM+1
        beq halt
        asl a
        tax
        lda PARAM+2,x
        sta len
        lda PARAM+3,x
        sta len+1
        lda #$05                ; gap: data phase off clears the CRC
        sta $4025
        jsr long_wait
        lda #$45
        sta $4025
        jsr wait_transfer       ; the mark
        lda $4031
@data:  jsr wait_transfer
        lda $4031
        jsr dec_len
        bne @data
        jsr wait_transfer       ; first CRC byte
        lda $4031
        lda #$55                ; CRC phase: checked on the second
        sta $4025
@crc:   lda $4030
        tay
        and #$02
        beq @crc
        tya
        ldx blk
        sta RESULT,x
        lda $4031
        inc blk
        jmp @block

write_block:
        lda #$01                ; motor, write, no data phase: zeros
        sta $4025
        lda PARAM+2
        sta len
        lda PARAM+3
        sta len+1
@skip:  jsr wait_transfer
        jsr dec_len
        bne @skip
        lda #$80
        sta $4024
        lda #$41                ; data phase
        sta $4025
        ldy #0
@byte:  jsr wait_transfer
        lda PARAM+$10,y
        sta $4024
        iny
        cpy PARAM+1
        bne @byte
        jsr wait_transfer       ; the last data byte goes out
        lda #$51                ; CRC phase: the drive writes the CRC
        sta $4025
        jsr long_wait
        lda #$00
        sta $4025
        jmp halt

irq:
        pha
        lda PARAM
        cmp #5
        beq @disk
        lda $4030
        inc count
        pla
        rti
@disk:  tya
        pha
        lda $4031
        ldy widx
        sta RING,y
        inc widx
        pla
        tay
        pla
        rti

nmi:    rti

.segment "VECTORS"
        .word nmi, reset, irq
