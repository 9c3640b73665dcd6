// Resource identifiers, shared by the resource script and the code.
#ifndef TOLLIMER_RESOURCE_H
#define TOLLIMER_RESOURCE_H

#define TOLLIMER_ICON 1
#define TOLLIMER_HAND_CURSOR 2
#endif
