#!/bin/sh
# The disk-full test's product folder: a 1 MiB file system of its own, whose "Download"
# folder is a roomier one, as a downloader's disk would be.
#   small-volume.sh mount DIR     mounts them (after clearing any left by a killed run)
#   small-volume.sh unmount DIR   unmounts them and removes DIR
dir=${2:?usage: $0 mount|unmount DIR}
fixture=small-volume
. "$(dirname "$0")/../support/volumes.sh"
case $1 in
mount)
    unmount_volumes
    mkdir -p "$dir" || exit 1
    mount_volume 1m verif-small "$dir" || exit 0
    mkdir "$dir/Download"
    mount_volume 4m verif-download "$dir/Download" || exit 0
    echo "small-volume: 1 MiB at $dir, 4 MiB at $dir/Download"
    ;;
unmount)
    unmount_volumes
    ;;
*)
    volumes_usage
    ;;
esac
