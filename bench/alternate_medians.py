"""Two or more programs that each print one median time in ms, run in turns
(a new random order each round) with the same arguments, so that a change in
the host's load meets them alike: the median of each one's medians and its
speed relative to the first.

  /usr/bin/python3 bench/alternate_medians.py --rounds 15 PROGRAM_A,PROGRAM_B -- ARGUMENT...
"""
import argparse
import random
import statistics
import subprocess


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("programs", help="comma-separated paths; the first is the baseline")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    programs = args.programs.split(",")
    medians = {p: [] for p in programs}
    order = random.Random(7)
    for _ in range(args.rounds):
        for program in order.sample(programs, len(programs)):
            out = subprocess.run([program, *args.arguments], capture_output=True, text=True, check=True)
            medians[program].append(float(out.stdout.split()[-1]))
    base = statistics.median(medians[programs[0]])
    for program in programs:
        m = statistics.median(medians[program])
        print(f"{program} {' '.join(args.arguments)}: {m:.2f} ms, {base / m:.2f} times the first")


if __name__ == "__main__":
    main()
