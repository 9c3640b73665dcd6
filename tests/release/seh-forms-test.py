#!/usr/bin/python3
"""The release check's search for code that could register an SEH handler
(scripts/release/x86_code.py), on short pieces of code, assembled by the
32-bit toolchain's assembler and decoded as the check decodes the program:
each must give the finding named (the instruction at which it is found) or
none. The test programs of check-release-test.sh show the whole path from a
compiled program; these show the ways the self-pointer and the list's head
move.

    tests/release/seh-forms-test.py
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/release"))
from x86_code import decode, seh_registrations  # noqa: E402

ASSEMBLER, OBJCOPY = "i686-w64-mingw32-as", "i686-w64-mingw32-objcopy"
HANDLER = "$0x401000"  # where a handler would be

# name, code (one instruction a line, AT&T syntax, a local label before it
# where a jump goes), the index of the instruction at which the check must
# stop, or None for none
CASES = [
    # fs itself: any use other than a load into a register or a comparison.
    ("fs:0 written", ["mov %esp,%fs:0x0"], 0),
    ("fs:0 through a register", ["xor %ecx,%ecx", "mov %esp,%fs:(%ecx)"], 1),
    ("fs:0 popped", ["push %esp", "pop %fs:0x0"], 1),
    ("fs:0 exchanged", ["xchg %eax,%fs:0x0"], 0),
    ("fs:0 pushed (not a known read)", ["push %fs:0x0"], 0),
    ("fs:0 loaded by lods", ["lods %fs:(%esi),%eax"], 0),
    ("fs:0 added to a register", ["add %fs:0x0,%ecx"], 0),
    ("fs:0 copied by movs", ["movsl %fs:(%esi),%es:(%edi)"], 0),
    ("fs:0 exchanged by cmpxchg", ["cmpxchg %ecx,%fs:0x0"], 0),
    ("the fs register loaded", ["mov %ax,%fs"], 0),
    ("the fs register pushed", ["push %fs"], 0),
    ("reads of fs", ["mov %fs:0x4,%eax", "movzwl %fs:0x10,%ecx", "cmpl $0x0,%fs:0x14", "ret"], None),
    # Writes through the self-pointer or the list's head.
    ("a write through the self-pointer", ["mov %fs:0x18,%eax", "mov %esp,(%eax)"], 1),
    ("a write through the list's head", ["mov %fs:0x0,%eax", "mov %esp,0x4(%eax)"], 1),
    ("through the self-pointer to the head", ["mov %fs:0x18,%eax", "mov (%eax),%edx", "movl $0x0,0x4(%edx)"], 2),
    ("the head written by stos", ["mov %fs:0x18,%edi", "mov %esp,%eax", "stos %eax,%es:(%edi)"], 2),
    ("the head copied by movs", ["mov %fs:0x18,%esi", "mov %esp,%edi", "movsl"], 2),
    # Written by instructions whose memory operand capstone 4 marks as only read.
    ("the handler rotated in place", ["mov %fs:0x0,%eax", "roll $1,0x4(%eax)"], 1),
    ("the handler set by sete", ["mov %fs:0x0,%eax", "sete 0x4(%eax)"], 1),
    ("the head exchanged by cmpxchg", ["mov %fs:0x18,%eax", "cmpxchg %esp,(%eax)"], 1),
    ("the head stored by movnti", ["mov %fs:0x18,%eax", "movnti %esp,(%eax)"], 1),
    # The pointer moved or added on, then written through.
    ("a copy of the self-pointer", ["mov %fs:0x18,%eax", "mov %eax,%ecx", "xor %eax,%eax", "mov %esp,(%ecx)"], 3),
    ("an address derived from it", ["mov %fs:0x18,%eax", "lea 0x8(%eax),%edx", "xor %eax,%eax",
                                    "movl $0x1,(%edx)"], 3),
    ("added to another register", ["mov %fs:0x18,%eax", "xor %ecx,%ecx", "add %eax,%ecx", "xor %eax,%eax",
                                   "mov %esp,(%ecx)"], 4),
    ("exchanged into another register", ["mov %fs:0x18,%eax", "xchg %eax,%ecx", "mov %esp,(%ecx)"], 2),
    ("multiplied by one (mul reads eax)", ["mov %fs:0x18,%eax", "mov $0x1,%ecx", "mul %ecx", "mov %esp,(%eax)"], 3),
    ("a part of it overwritten", ["mov %fs:0x18,%eax", "mov $0x0,%al", "mov %esp,(%eax)"], 2),
    ("kept by a conditional move", ["mov %fs:0x18,%eax", "test %edx,%edx", "cmove %edx,%eax", "mov %esp,(%eax)"],
     3),
    ("handed to eax by cmpxchg", ["mov %fs:0x18,%ecx", "xor %eax,%eax", "cmpxchg %edx,%ecx", "mov %esp,(%eax)"], 3),
    ("kept by bsf of zero", ["mov %fs:0x18,%eax", "xor %ecx,%ecx", "bsf %ecx,%eax", "mov %esp,(%eax)"], 3),
    ("through an SSE register", ["mov %fs:0x18,%eax", "movd %eax,%xmm0", "xor %eax,%eax", "movd %xmm0,%ecx",
                                 "mov %esp,(%ecx)"], 4),
    # The head read through the self-pointer by other reads than mov.
    ("the head pushed and popped", ["mov %fs:0x18,%esi", "push (%esi)", "pop %ecx",
                                    "movl %s,0x4(%%ecx)" % HANDLER], 3),
    ("the head loaded by lods", ["mov %fs:0x18,%esi", "lods %ds:(%esi),%eax", "mov %edx,0x4(%eax)"], 2),
    ("the head added to a register", ["mov %fs:0x18,%esi", "xor %ecx,%ecx", "add (%esi),%ecx",
                                      "movl %s,0x4(%%ecx)" % HANDLER], 3),
    # On the stack.
    ("the self-pointer pushed and popped", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "pop %ecx",
                                            "mov %esp,(%ecx)"], 4),
    ("stored on the stack and loaded back", ["mov %fs:0x18,%eax", "mov %eax,0x8(%esp)", "xor %eax,%eax",
                                             "mov 0x8(%esp),%edx", "mov %esp,(%edx)"], 4),
    ("on the stack under a frame", ["mov %fs:0x18,%eax", "push %eax", "sub $0x10,%esp", "xor %eax,%eax",
                                    "mov 0x10(%esp),%ecx", "mov %esp,(%ecx)"], 5),
    ("read back through a copy of esp", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "mov %esp,%ebp",
                                         "mov (%ebp),%ecx", "mov %esp,(%ecx)"], 5),
    ("read from the stack by an x87 load", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "fildl (%esp)"], 3),
    ("the stack moved by an amount not known", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax",
                                                "and $0xfffffff0,%esp"], 3),
    ("the stack moved by enter", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "enter $0x8,$0x0",
                                  "mov 0xc(%esp),%ecx", "mov %esp,(%ecx)"], 3),
    ("pushed with every register", ["mov %fs:0x18,%eax", "pusha"], 1),
    ("pushed, then returned with it on the stack", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "ret"], 3),
    ("pushed for a call", ["mov %fs:0x18,%ebx", "push %ebx", "xor %ebx,%ebx", "call 0x2000"], 3),
    ("the stack pointer set to it", ["mov %fs:0x18,%eax", "lea 0x8(%eax),%esp"], 1),
    ("the stack pointer popped from it", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "pop %esp"], 3),
    ("the stack pointer popped over it", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "push $0x0",
                                          "pop %esp"], 4),
    ("the stack pointer loaded from fs", ["mov %fs:0x18,%esp"], 0),
    # Out of sight.
    ("stored where it cannot be followed", ["mov %fs:0x18,%eax", "mov %eax,-0x4(%ebp)", "xor %eax,%eax",
                                           "ret"], 1),
    ("stored by an SSE store", ["mov %fs:0x18,%eax", "movd %eax,%xmm0", "movq %xmm0,(%ebx)"], 2),
    ("used by an instruction that names nothing it writes", ["mov %fs:0x18,%edi", "maskmovq %mm1,%mm0"], 1),
    ("passed to a call in a register", ["mov %fs:0x18,%ecx", "call 0x2000", "xor %ecx,%ecx", "ret"], 1),
    ("a call through it", ["mov %fs:0x18,%ebx", "call *0x4(%ebx)"], 1),
    ("returned", ["mov %fs:0x18,%eax", "ret"], 1),
    ("an indirect jump with it", ["mov %fs:0x18,%ebx", "jmp *0x3000(,%ecx,4)"], 1),
    # Branches.
    ("a write on one branch", ["mov %fs:0x18,%ebx", "test %ecx,%ecx", "je 1f", "xor %ebx,%ebx",
                               "1: mov %esp,(%ebx)"], 4),
    ("a write after a jump", ["mov %fs:0x18,%ebx", "jmp 1f", "xor %ebx,%ebx", "1: mov %esp,(%ebx)"], 3),
    ("a write after a call", ["mov %fs:0x18,%ebx", "call 0x2000", "mov %esp,(%ebx)"], 2),
    ("a write after a loop", ["mov %fs:0x18,%ebx", "1: loop 1b", "mov %esp,(%ebx)"], 2),
    # What the program's runtimes do, which passes: the C runtime's start-up
    # reads the stack's base through the self-pointer, then overwrites the
    # register after a jump.
    ("read, then overwritten after a jump", ["mov %fs:0x18,%eax", "mov 0x4(%eax),%edi", "xor %ebx,%ebx",
                                             "jmp 1f", "nop", "1: mov %ebx,%eax", "ret"], None),
    ("overwritten on every branch", ["mov %fs:0x18,%eax", "test %ecx,%ecx", "je 1f", "mov 0x30(%eax),%eax",
                                     "1: xor %eax,%eax", "mov %esp,(%eax)", "ret"], None),
    ("an alignment nop on the way", ["mov %fs:0x18,%eax", "nopl 0x0(%eax)", "mov 0x8(%eax),%edx", "xor %eax,%eax",
                                     "mov %esp,(%edx)", "ret"], None),
    ("pushed, popped and overwritten", ["mov %fs:0x18,%eax", "push %eax", "pop %eax", "push $0x0", "pop %ecx",
                                        "xor %eax,%eax", "mov %esp,(%ecx)", "ret"], None),
]


def assemble(lines, work):
    """The instructions decoded from the lines' machine code, one a line,
    and the nops after them: a pointer still held at the end is found there
    ("cannot be followed that far"), not at a case's last line."""
    source, obj, code = (os.path.join(work, name) for name in ("case.s", "case.o", "case.bin"))
    with open(source, "w") as f:
        f.write(".code32\n" + "\n".join(lines) + "\n.fill 16, 1, 0x90\n")
    subprocess.run([ASSEMBLER, "--32", "-o", obj, source], check=True)
    subprocess.run([OBJCOPY, "-O", "binary", "-j", ".text", obj, code], check=True)
    with open(code, "rb") as f:
        instructions = decode(f.read(), 0x1000)
    if len(instructions) < len(lines) or any(ins.text != "nop" for ins in instructions[len(lines):]):
        raise ValueError("%d lines decode to: %s" % (len(lines), "; ".join(map(str, instructions))))
    return instructions


def main():
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tollimer-seh-forms.") as work:
        for name, code, expected in CASES:
            try:
                instructions = assemble(code, work)
            except (subprocess.CalledProcessError, ValueError) as e:
                print("FAILED: %s: the case does not assemble to one instruction a line: %s" % (name, e))
                failures += 1
                continue
            found = seh_registrations(instructions)
            at = instructions.index(found[0][0]) if found else None
            if at == expected:
                print("passed: %s%s" % (name, ": %s (%s)" % (found[0][0], found[0][1]) if found else ""))
            else:
                print("FAILED: %s: found %s, expected %s" % (
                    name, "%s (%s)" % (found[0][0], found[0][1]) if found else "nothing",
                    instructions[expected] if expected is not None else "nothing"))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
