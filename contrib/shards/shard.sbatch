#!/usr/bin/env bash
#SBATCH --job-name=orthaven-shard
# One shard of a layout: array task I of N computes the I-th share of the scans.
#   sbatch --array=1-N shard.sbatch N PARTIALS [layout options] SCAN_FILE...
set -euo pipefail
count=$1
partials=$2
shift 2
exec "${ORTHAVEN_LAYOUT:-orthaven-layout}" --shard "$SLURM_ARRAY_TASK_ID/$count" \
    --partials "$partials" "$@"
