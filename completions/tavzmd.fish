# fish completion for tavzmd: the commands, each command's options, their
# choices, directories, files and the devices a line can be.

function __tavzmd_lines
    printf '%s\n' '-'\t'stdin and stdout' 'tcp:'\t'connect to HOST:PORT' 'listen:'\t'accept on HOST:PORT'
    for device in /dev/tty* /dev/pts/[0-9]* /dev/serial/by-id/*
        echo $device
    end
    __fish_complete_path (commandline -ct)
end

set -l commands send receive term
complete -c tavzmd -f
complete -c tavzmd -n "not __fish_seen_subcommand_from $commands" -a send -d 'send files'
complete -c tavzmd -n "not __fish_seen_subcommand_from $commands" -a receive -d 'receive files'
complete -c tavzmd -n "not __fish_seen_subcommand_from $commands" -a term -d 'a terminal that runs transfers'
complete -c tavzmd -n "not __fish_seen_subcommand_from $commands" -l help -d 'the help'
complete -c tavzmd -n "not __fish_seen_subcommand_from $commands" -l version -d 'the version'

# Each command's options.
set -l transfer "__fish_seen_subcommand_from send receive"
complete -c tavzmd -n $transfer -s p -l protocol -x -a 'zmodem xmodem xmodem-crc xmodem-1k ymodem ymodem-g' -d protocol
complete -c tavzmd -n $transfer -l carrier -d 'end when the carrier drops'
complete -c tavzmd -n $transfer -s q -l quiet -d 'nothing on stderr but a fatal error'
complete -c tavzmd -n $transfer -l progress -x -a 'auto bar plain none' -d 'progress style'
complete -c tavzmd -n $transfer -l idle-timeout -x -d 'cancel after S silent seconds'
complete -c tavzmd -n $transfer -l trace -r -F -d 'hex dump of both directions'
complete -c tavzmd -n $transfer -l tick-ms -x -d 'the port tick in ms'
complete -c tavzmd -n "__fish_seen_subcommand_from send" -l skip-missing -d 'send the FILEs that can be read'
complete -c tavzmd -n "__fish_seen_subcommand_from send" -s r -l recursive -d 'a directory FILE sends its tree'
complete -c tavzmd -n "__fish_seen_subcommand_from send" -F
complete -c tavzmd -n "__fish_seen_subcommand_from receive" -F

set -l all "__fish_seen_subcommand_from $commands"
complete -c tavzmd -n $all -s l -l line -x -a '(__tavzmd_lines)' -d 'the line'
complete -c tavzmd -n $all -l baud -x -a '9600 19200 38400 57600 115200 230400 250000 460800 921600 1000000' -d 'serial speed, 50 to 4000000'
complete -c tavzmd -n $all -l flow -x -a 'none rtscts' -d 'flow control'
complete -c tavzmd -n $all -l crc16 -d 'ZMODEM: 16-bit CRCs only'
complete -c tavzmd -n $all -l escape-all -d 'ZMODEM: escape every control byte'
complete -c tavzmd -n $all -s h -l help -d "this command's help"

set -l named "__fish_seen_subcommand_from receive term"
complete -c tavzmd -n $named -s d -l dir -x -a '(__fish_complete_directories (commandline -ct))' -d 'where files go'
complete -c tavzmd -n $named -l on-exists -x -a 'ask overwrite resume backup skip' -d 'an existing file'
complete -c tavzmd -n $named -l dirs -d "recreate the sender's subdirectories"

set -l term "__fish_seen_subcommand_from term"
complete -c tavzmd -n $term -l auto-start -x -a 'yes ask no' -d "the other end's sz"
complete -c tavzmd -n $term -l escape -x -d 'the escape key, a letter'
complete -c tavzmd -n $term -l log -r -F -d 'keep what the session showed'
