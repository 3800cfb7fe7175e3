# zsh -f zsh_complete.zsh DIR LINE: what an interactive zsh with the
# completions in DIR shows when LINE is typed and Tab pressed (escapes left
# in): the completions test's driver, through zsh's own pty module.
zmodload zsh/zpty
zpty -b z zsh -f -i
zpty -w z "PS1='> '; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; print READY\$((1+1))"
# Typed before the prompt, the line would be dropped.
zpty -r z out '*READY2*> *'
zpty -n -w z "$2"$'\t'
# Ctrl-U drops the line; the marker's output says the listing is complete.
zpty -n -w z $'\C-u'"print DONE\$((40+2))"$'\n'
zpty -r z out '*DONE42*'
print -r -- "$out"
zpty -d z
