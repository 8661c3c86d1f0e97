import QtQuick
import QtQuick.Controls
import Mingtu

// A vertically scrolling column: pulled down past `threshold` pixels and let go, it asks for a
// refresh; a refresh arrow above the content turns and brightens as it is pulled.
Flickable {
    id: root

    property real threshold: 72
    signal refreshRequested()

    readonly property real pull: Math.max(0, -contentY)

    contentWidth: width
    clip: true
    boundsBehavior: Flickable.DragOverBounds
    onDragEnded: {
        if (pull >= threshold)
            refreshRequested()
    }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    MtGlyph {
        objectName: root.objectName + "-pull"
        x: (root.width - width) / 2
        y: -Math.min(root.pull, root.threshold) / 2 - height / 2
        width: 28
        height: 28
        visible: root.pull > 4
        opacity: Math.min(1, root.pull / root.threshold)
        rotation: 360 * Math.min(1, root.pull / root.threshold)
        name: "refresh"
        color: AppTheme.palette.primary
        Accessible.ignored: true
    }
}
