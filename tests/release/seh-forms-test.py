#!/usr/bin/env python3
"""The release check's search for code that could register an SEH handler
(scripts/release/x86_code.py), on short pieces of code as objdump writes
them: each must give the finding named (the instruction at which it is
found) or none. The test programs of check-release-test.sh show the whole
path from a compiled program; these show the ways the self-pointer moves.

    tests/release/seh-forms-test.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/release"))
from x86_code import Instruction, seh_registrations  # noqa: E402

# name, code (one instruction every 8 bytes from 0x1000), the index of the
# instruction at which the check must stop, or None for none
CASES = [
    ("fs:0 written", ["mov %esp,%fs:0x0"], 0),
    ("fs:0 through a register", ["xor %ecx,%ecx", "mov %esp,%fs:(%ecx)"], 1),
    ("fs:0 popped", ["push %esp", "pop %fs:0x0"], 1),
    ("fs:0 exchanged", ["xchg %eax,%fs:0x0"], 0),
    ("fs:0 pushed (not a known read)", ["push %fs:0x0"], 0),
    ("the fs register loaded", ["mov %ax,%fs"], 0),
    ("reads of fs", ["mov %fs:0x4,%eax", "movzwl %fs:0x10,%ecx", "cmpl $0x0,%fs:0x14", "ret"], None),
    ("a write through the self-pointer", ["mov %fs:0x18,%eax", "mov %esp,(%eax)"], 1),
    ("a write through the list's head", ["mov %fs:0x0,%eax", "mov %esp,0x4(%eax)"], 1),
    ("through the self-pointer to the head", ["mov %fs:0x18,%eax", "mov (%eax),%edx", "movl $0x0,0x4(%edx)"], 2),
    ("a copy of the self-pointer", ["mov %fs:0x18,%eax", "mov %eax,%ecx", "xor %eax,%eax", "mov %esp,(%ecx)"], 3),
    ("an address derived from it", ["mov %fs:0x18,%eax", "lea 0x8(%eax),%edx", "xor %eax,%eax",
                                    "movl $0x1,(%edx)"], 3),
    ("a part of it overwritten", ["mov %fs:0x18,%eax", "mov $0x0,%al", "mov %esp,(%eax)"], 2),
    ("a write on one branch", ["mov %fs:0x18,%ebx", "test %ecx,%ecx", "je 0x1020", "xor %ebx,%ebx",
                               "mov %esp,(%ebx)"], 4),
    ("a write after a jump", ["mov %fs:0x18,%ebx", "jmp 0x1018", "xor %ebx,%ebx", "mov %esp,(%ebx)"], 3),
    ("a write after a call", ["mov %fs:0x18,%ebx", "call 0x2000", "mov %esp,(%ebx)"], 2),
    ("stored where it cannot be followed", ["mov %fs:0x18,%eax", "mov %eax,-0x4(%ebp)", "xor %eax,%eax",
                                           "ret"], 1),
    ("pushed", ["mov %fs:0x18,%eax", "push %eax", "xor %eax,%eax", "ret"], 1),
    ("passed to a call in a register", ["mov %fs:0x18,%ecx", "call 0x2000", "xor %ecx,%ecx", "ret"], 1),
    ("returned", ["mov %fs:0x18,%eax", "ret"], 1),
    ("an indirect jump with it", ["mov %fs:0x18,%ebx", "jmp *0x3000(,%ecx,4)"], 1),
    # The C runtime's start-up: the stack's base read through the
    # self-pointer, then the register overwritten after a jump.
    ("read, then overwritten after a jump", ["mov %fs:0x18,%eax", "mov 0x4(%eax),%edi", "xor %ebx,%ebx",
                                             "jmp 0x1028", "nop", "mov %ebx,%eax", "ret"], None),
    ("overwritten on every branch", ["mov %fs:0x18,%eax", "test %ecx,%ecx", "je 0x1020", "mov 0x30(%eax),%eax",
                                     "xor %eax,%eax", "mov %esp,(%eax)", "ret"], None),
]


def main():
    failures = 0
    for name, code, expected in CASES:
        instructions = [Instruction(0x1000 + 8 * k, text) for k, text in enumerate(code)]
        found = seh_registrations(instructions)
        at = instructions.index(found[0][0]) if found else None
        if at == expected:
            print("passed: %s" % name)
        else:
            print("FAILED: %s: found %s, expected %s" % (
                name, "%s (%s)" % (found[0][0], found[0][1]) if found else "nothing",
                code[expected] if expected is not None else "nothing"))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
