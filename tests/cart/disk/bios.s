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
;   mode 6: load as the BIOS does: start the motor with the scan held and
;           poll $4032 (the AND of the values seen stored at $D810), let
;           the scan go and count the $4032 polls until the drive is ready
;           ($D811/$D812), read the blocks listed at $D002 with the
;           transfer IRQ (bytes from $8000, the $4030 value seen with each
;           block's last CRC byte from $D800), then keep the IRQ on with
;           the data phase off until the head stops at the end of the side:
;           IRQs without a transfer counted at $D813 (the last one's $4030
;           at $D814), then $4030 and $4032 read at $D815/$D816, $D817 = 1.
;           $D00F holds the mirroring bit kept in every $4025 value.
;   mode 7: read the block of $D004/$D005 bytes ($4030 at its last CRC byte
;           stored at $D800), then switch straight to writing as mode 3

PARAM   = $D000
RESULT  = $D800
RING    = $0300
DATA    = $8000
CTRL    = PARAM+$0F             ; mode 6: bits kept in every $4025 value
HELD    = RESULT+$10            ; mode 6 results
POLLS   = RESULT+$11
NOXFER  = RESULT+$13
NOXFER_STATUS = RESULT+$14
STOPPED = RESULT+$15
DONE    = RESULT+$17

.import __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__

.zeropage
widx:   .res 1
count:  .res 1
len:    .res 2
src:    .res 2
blk:    .res 1
ptr:    .res 2
got:    .res 1
target: .res 1
status: .res 1
held:   .res 1

.segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$40                ; no frame IRQ from the audio unit
        sta $4017
        lda #<__RAMCODE_LOAD__
        sta src
        lda #>__RAMCODE_LOAD__
        sta src+1
        lda #<__RAMCODE_RUN__
        sta ptr
        lda #>__RAMCODE_RUN__
        sta ptr+1
        ldx #>(__RAMCODE_SIZE__ + $FF)
        ldy #0
copy:   lda (src),y
        sta (ptr),y
        iny
        bne copy
        inc src+1
        inc ptr+1
        dex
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
        cmp #6
        beq load_far
        cmp #7
        beq rewrite_far
halt:   jmp halt

read_blocks_far:  jmp read_blocks
write_block_far:  jmp write_block
load_far:         jmp load
rewrite_far:      jmp rewrite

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

; Reads one block of len bytes by polling $4030, with its CRC check; returns
; the $4030 value seen with the second CRC byte, the CRC phase still on.
read_block:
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
        rts

; Sets len to the length of block blk from the list at $D002.
block_len:
        lda blk
        asl a
        tax
        lda PARAM+2,x
        sta len
        lda PARAM+3,x
        sta len+1
        rts

read_blocks:
        lda #0
        sta blk
@block: lda blk
        cmp PARAM+1
        beq @done
        jsr block_len
        jsr read_block
        ldx blk
        sta RESULT,x
        lda $4031
        inc blk
        jmp @block
@done:  jmp halt

rewrite:
        lda PARAM+4
        sta len
        lda PARAM+5
        sta len+1
        jsr read_block
        sta RESULT
        ; on into write_block: from the CRC phase straight into write
        ; mode, so the gap bytes go out first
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

; Mode 6: the motor started with the scan held must not move the head;
; once the scan is let go, $4032 bit 1 clears when the head is ready.
load:
        lda #0
        sta POLLS
        sta POLLS+1
        sta NOXFER
        cli
        lda CTRL
        ora #$07                ; motor, read, scan held
        sta $4025
        lda #$FF
        sta held
        lda #$00                ; 2048 polls, about 86,000 cycles
        sta len
        lda #$08
        sta len+1
@held:  lda $4032
        and held
        sta held
        jsr dec_len
        bne @held
        lda held
        sta HELD
        lda CTRL
        ora #$05                ; the scan let go: rewind, then ready
        sta $4025
@ready: inc POLLS
        bne :+
        inc POLLS+1
:       lda $4032
        and #$02
        bne @ready
        lda #<DATA
        sta ptr
        lda #>DATA
        sta ptr+1
        lda #0
        sta blk
@gap:   lda CTRL
        ora #$05                ; gap: data phase off
        sta $4025
        lda blk
        cmp PARAM+1
        beq @tail
        jsr block_len
        ldx len                 ; the data and the first CRC byte
        inx
        stx target
        jsr long_wait
        lda #0
        sta got
        lda CTRL
        ora #$C5                ; data phase, IRQ on every byte
        sta $4025
@data:  lda got
        cmp target
        bne @data
        lda CTRL
        ora #$D5                ; CRC phase: checked on the second CRC byte
        sta $4025
        inc target
@crc:   lda got
        cmp target
        bne @crc
        lda status
        ldx blk
        sta RESULT,x
        inc blk
        jmp @gap                ; before the byte after the CRC
@tail:  lda CTRL
        ora #$85                ; IRQ on, data phase off: on to the end
        sta $4025
@end:   lda $4032
        and #$02
        beq @end
        nop                     ; the end IRQ, if any, is taken by now
        nop
        lda $4030
        sta STOPPED
        lda $4032
        sta STOPPED+1
        lda #1
        sta DONE
        jmp halt

; Mode 6's handler: a transfer gives the next byte; an IRQ without one is
; counted with its $4030 value.
load_irq:
        tya
        pha
        lda $4030
        sta status
        and #$02
        beq @none
        lda $4031
        ldy #0
        sta (ptr),y
        inc ptr
        bne :+
        inc ptr+1
:       inc got
        pla
        tay
        pla
        rti
@none:  inc NOXFER
        lda status
        sta NOXFER_STATUS
        pla
        tay
        pla
        rti

irq:
        pha
        lda PARAM
        cmp #6
        beq load_irq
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
