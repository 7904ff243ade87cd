"""The peak resident size of this process, for checks that run in a child.

Linux carries `ru_maxrss` over from the parent into a child it forks, so a
child that a large process starts reports the parent's peak until its own
grows past it: a bound on a child's growth checked that way passes without
checking anything. The kernel's high-water mark of the child's own memory,
`VmHWM`, starts afresh with the program the child runs.
"""

import resource


def peak_kib():
    """The peak resident size so far, in KiB."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
