import QtQuick
import QtQuick.Controls
import Mingtu

// "孩子管理": the learning profile in use, the switcher to another child (usable unless a switch
// runs), the family's management (rename or remove a child, add one, sign out) and the child's
// lifetime figures, reloaded after every switch. Wide windows put the figures beside the profile.
Item {
    id: root

    property ParentReportController controller
    property FamilyController family
    property bool wide: false

    Flickable {
        id: scroller
        objectName: "parent-children-scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Item {
            id: content
            readonly property real gap: 20
            width: Math.min(scroller.width - 2 * AppTheme.pagePadding(scroller.width).left, root.wide ? 1040 : 640)
            height: root.wide ? Math.max(profileColumn.height, detailColumn.height) : profileColumn.height + gap + detailColumn.height
            x: (scroller.width - width) / 2
            y: 20

            Column {
                id: profileColumn
                width: root.wide ? (content.width - content.gap) / 2 : content.width
                spacing: 14

                ParentSectionHeading { text: "当前学习档案" }

                MtPanel {
                    objectName: "parent-current-child"
                    width: parent.width
                    implicitHeight: 84
                    padding: 16
                    radius: 20
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.controller.currentChildName + "，正在使用此学习档案"

                    Text {
                        id: baby
                        anchors.verticalCenter: parent.verticalCenter
                        text: "👶"
                        font.family: "Noto Color Emoji"
                        font.pixelSize: 34
                        Accessible.ignored: true
                    }
                    Column {
                        anchors.left: baby.right
                        anchors.leftMargin: 14
                        anchors.right: check.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        MtText {
                            objectName: "parent-current-child-name"
                            width: parent.width
                            text: root.controller.currentChildName
                            textStyle: AppTheme.text.titleLarge
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Accessible.ignored: true
                        }
                        MtText {
                            text: "正在使用此学习档案"
                            textStyle: AppTheme.text.bodyMedium
                            Accessible.ignored: true
                        }
                    }
                    MtGlyph {
                        id: check
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26
                        height: 26
                        name: "checkCircle"
                        filled: true
                        color: AppTheme.palette.primary
                    }
                }

                ParentSectionHeading { text: "切换孩子" }

                ChildAccountSwitcher {
                    width: parent.width
                    childProfiles: root.controller.children
                    currentChildId: root.controller.currentChildId
                    enabled: !root.controller.switchingChild
                    onChildSelected: childId => root.controller.selectChild(childId)
                }

                MtText {
                    objectName: "parent-child-error"
                    visible: text !== ""
                    width: parent.width
                    text: root.controller.childError
                    color: AppTheme.theme.colorScheme.error
                }

                ParentSectionHeading { text: "管理孩子" }

                MtPanel {
                    objectName: "parent-family-list"
                    visible: root.controller.children.length > 0
                    width: parent.width
                    implicitHeight: familyRows.implicitHeight + topPadding + bottomPadding
                    padding: 8
                    radius: 20

                    Column {
                        id: familyRows
                        width: parent.width

                        Repeater {
                            model: root.controller.children
                            delegate: Item {
                                id: familyRow
                                required property int index
                                required property var modelData
                                readonly property string childName: ChildProfile.displayName(modelData)
                                objectName: "parent-family-" + modelData.id
                                width: familyRows.width
                                height: 52

                                Rectangle {
                                    visible: familyRow.index > 0
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 12
                                    height: AppTheme.theme.divider.thickness
                                    color: AppTheme.theme.divider.foreground
                                }
                                MtText {
                                    objectName: familyRow.objectName + "-name"
                                    anchors.left: parent.left
                                    anchors.leftMargin: 12
                                    anchors.right: familyActions.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: familyRow.childName
                                    textStyle: AppTheme.text.bodyLarge
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Row {
                                    id: familyActions
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    MtTextButton {
                                        objectName: "parent-rename-" + familyRow.modelData.id
                                        text: "改名"
                                        glyph: "pencil"
                                        enabled: !root.family.busy
                                        Accessible.name: "给" + familyRow.childName + "改名"
                                        onClicked: {
                                            renameDialog.childId = familyRow.modelData.id
                                            renameDialog.openWith(familyRow.childName)
                                        }
                                    }
                                    MtTextButton {
                                        objectName: "parent-remove-" + familyRow.modelData.id
                                        text: "删除"
                                        textColor: AppTheme.theme.colorScheme.error
                                        enabled: !root.family.busy
                                        Accessible.name: "删除" + familyRow.childName + "的档案"
                                        onClicked: {
                                            removeDialog.childId = familyRow.modelData.id
                                            removeDialog.childName = familyRow.childName
                                            removeDialog.openWith("")
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                ParentSectionHeading { text: "添加孩子" }

                MtTextField {
                    id: newChildName
                    objectName: "parent-new-child-name"
                    width: parent.width
                    label: "孩子昵称"
                    maximumLength: root.family.nameMaxLength
                    onAccepted: root.family.addChild(text)
                }
                MtPrimaryButton {
                    objectName: "parent-add-child"
                    label: "添加孩子"
                    glyph: "family"
                    enabled: !root.family.busy
                    busy: root.family.busy
                    onClicked: root.family.addChild(newChildName.text)
                }

                ParentSectionHeading { text: "账号" }

                MtOutlinedButton {
                    objectName: "parent-sign-out"
                    text: "退出登录"
                    enabled: !root.family.busy
                    onClicked: signOutDialog.open()
                }
            }

            Column {
                id: detailColumn
                x: root.wide ? profileColumn.width + content.gap : 0
                y: root.wide ? 0 : profileColumn.height + content.gap
                width: root.wide ? (content.width - content.gap) / 2 : content.width
                spacing: 14

                ParentSectionHeading { text: "学习详情" }

                BusyIndicator {
                    objectName: "parent-detail-loading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.controller.statsLoading || root.controller.switchingChild
                    running: visible
                    Accessible.name: "加载中"
                }

                Column {
                    objectName: "parent-detail-error"
                    visible: !root.controller.statsLoading && !root.controller.switchingChild
                             && root.controller.statsError !== ""
                    width: parent.width
                    spacing: 10
                    MtText {
                        objectName: "parent-detail-error-text"
                        width: parent.width
                        text: root.controller.statsError
                        color: AppTheme.palette.secondaryText
                    }
                    MtOutlinedButton {
                        objectName: "parent-detail-retry"
                        text: "重试"
                        onClicked: root.controller.reload()
                    }
                }

                MtPanel {
                    objectName: "parent-detail-card"
                    visible: !root.controller.statsLoading && !root.controller.switchingChild
                             && root.controller.statsError === ""
                    width: parent.width
                    implicitHeight: rows.implicitHeight + topPadding + bottomPadding
                    padding: 8
                    radius: 20

                    Column {
                        id: rows
                        width: parent.width

                        Repeater {
                            model: root.controller.detailRows
                            delegate: Item {
                                id: detailRow
                                required property int index
                                required property var modelData
                                objectName: "parent-detail-" + modelData.key
                                width: rows.width
                                height: 56
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.title + " " + modelData.value

                                Rectangle {
                                    visible: detailRow.index > 0
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 12
                                    height: AppTheme.theme.divider.thickness
                                    color: AppTheme.theme.divider.foreground
                                }
                                MtGlyph {
                                    id: rowGlyph
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 22
                                    height: 22
                                    name: detailRow.modelData.glyph
                                    color: AppTheme.palette.primary
                                }
                                Text {
                                    anchors.left: rowGlyph.right
                                    anchors.leftMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: detailRow.modelData.title
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 15
                                }
                                Text {
                                    objectName: detailRow.objectName + "-value"
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: detailRow.modelData.value
                                    color: AppTheme.palette.ink
                                    font.family: AppTheme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.family
        function onChanged() {
            root.controller.reload()
            newChildName.text = ""
            renameDialog.close()
            removeDialog.close()
        }
    }

    ParentFamilyDialog {
        id: renameDialog
        property var childId: null
        objectName: "parent-rename-dialog"
        title: "修改孩子昵称"
        fieldLabel: "孩子昵称"
        fieldMaxLength: root.family.nameMaxLength
        confirmLabel: "保存"
        busy: root.family.busy
        onConfirmed: entry => root.family.renameChild(childId, entry)
    }

    ParentFamilyDialog {
        id: removeDialog
        property var childId: null
        property string childName
        objectName: "parent-remove-dialog"
        title: "删除孩子档案"
        text: "删除「" + childName + "」后，这个孩子在本机和服务器上的学习记录都会清除，无法恢复。请输入家长密码确认。"
        fieldLabel: "家长密码"
        secret: true
        fieldMaxLength: 6
        confirmLabel: "确认删除"
        confirmColor: AppTheme.theme.colorScheme.error
        busy: root.family.busy
        onConfirmed: entry => root.family.removeChild(childId, entry)
    }

    ParentFamilyDialog {
        id: signOutDialog
        objectName: "parent-sign-out-dialog"
        title: "退出登录"
        text: "退出后需要重新登录才能继续学习，本机保存的学习记录会在下次登录后继续同步。"
        confirmLabel: "退出登录"
        busy: root.family.busy
        onConfirmed: {
            close()
            root.family.signOut()
        }
    }
}
